// GNU readline and its history library, loaded the first time kivsh needs them rather than
// linked: a script then starts without loading and relocating them. The history list comes in
// for a session at a terminal or a plugin, which records into it; readline itself only once a
// session at a terminal has drawn its first prompt. The files that use them include this header
// instead of readline's; each name they use stands for the symbol found in the loaded library.
#pragma once

#include <stdio.h>

#include <string>

#include <readline/history.h>
#include <readline/readline.h>

// The GNU History symbols kivsh uses: functions, then variables.
#define KIVSH_HISTORY_SYMBOLS(X)                                                                   \
  X(add_history)                                                                                   \
  X(free_history_entry)                                                                            \
  X(history_get_history_state)                                                                     \
  X(history_list)                                                                                  \
  X(history_set_history_state)                                                                     \
  X(remove_history)                                                                                \
  X(stifle_history)                                                                                \
  X(history_base)                                                                                  \
  X(history_length)

// The readline symbols kivsh uses: functions, then variables.
#define KIVSH_READLINE_SYMBOLS(X)                                                                  \
  X(rl_deprep_terminal)                                                                            \
  X(rl_callback_handler_install)                                                                   \
  X(rl_callback_handler_remove)                                                                    \
  X(rl_callback_read_char)                                                                         \
  X(rl_callback_sigcleanup)                                                                        \
  X(rl_completion_matches)                                                                         \
  X(rl_crlf)                                                                                       \
  X(rl_ding)                                                                                       \
  X(rl_display_match_list)                                                                         \
  X(rl_echo_signal_char)                                                                           \
  X(rl_forced_update_display)                                                                      \
  X(rl_free_line_state)                                                                            \
  X(rl_get_screen_size)                                                                            \
  X(rl_initialize)                                                                                 \
  X(rl_on_new_line)                                                                                \
  X(rl_prep_terminal)                                                                              \
  X(rl_redisplay)                                                                                  \
  X(rl_reset_screen_size)                                                                          \
  X(rl_resize_terminal)                                                                            \
  X(rl_tty_set_echoing)                                                                            \
  X(rl_variable_bind)                                                                              \
  X(rl_variable_value)                                                                             \
  X(rl_already_prompted)                                                                           \
  X(rl_attempted_completion_function)                                                              \
  X(rl_attempted_completion_over)                                                                  \
  X(rl_catch_signals)                                                                              \
  X(rl_catch_sigwinch)                                                                             \
  X(rl_char_is_quoted_p)                                                                           \
  X(rl_completer_quote_characters)                                                                 \
  X(rl_completer_word_break_characters)                                                            \
  X(rl_deprep_term_function)                                                                       \
  X(rl_completion_display_matches_hook)                                                            \
  X(rl_completion_found_quote)                                                                     \
  X(rl_completion_query_items)                                                                     \
  X(rl_completion_quote_character)                                                                 \
  X(rl_directory_rewrite_hook)                                                                     \
  X(rl_end)                                                                                        \
  X(rl_eof_found)                                                                                  \
  X(rl_filename_dequoting_function)                                                                \
  X(rl_filename_quote_characters)                                                                  \
  X(rl_filename_quoting_function)                                                                  \
  X(rl_filename_stat_hook)                                                                         \
  X(rl_instream)                                                                                   \
  X(rl_line_buffer)                                                                                \
  X(rl_outstream)                                                                                  \
  X(rl_point)                                                                                      \
  X(rl_prep_term_function)                                                                         \
  X(rl_readline_name)

// Where each of them is in the loaded libraries.
#define KIVSH_READLINE_MEMBER(name) decltype(&::name) name;
struct history_symbols {
  KIVSH_HISTORY_SYMBOLS(KIVSH_READLINE_MEMBER)
};
struct readline_symbols {
  KIVSH_READLINE_SYMBOLS(KIVSH_READLINE_MEMBER)
};
#undef KIVSH_READLINE_MEMBER

// Loads GNU History into the process's global scope, where the plugins loaded after it find its
// functions, and returns its symbols. A library that cannot be loaded ends kivsh with status 2
// and the loader's reason.
const history_symbols &linked_history();

// Loads readline, after GNU History, and returns its symbols: readline's own code then finds the
// history functions and variables in the library loaded first, so that it edits and recalls the
// one history list the plugins record into. Ends kivsh as linked_history does.
const readline_symbols &linked_readline();

// Loads readline as linked_readline does and returns ""; or, when it cannot be loaded, what kivsh
// reports before it ends with status 2, so that a caller holding the terminal can give it back
// first.
std::string readline_load_failure();

// Whether linked_history has loaded GNU History: else the process has no history list.
bool history_loaded();

// Each name stands for the loaded symbol, except in the file that finds them.
#ifndef KIVSH_READLINE_LOADER
#define add_history (*linked_history().add_history)
#define free_history_entry (*linked_history().free_history_entry)
#define history_get_history_state (*linked_history().history_get_history_state)
#define history_list (*linked_history().history_list)
#define history_set_history_state (*linked_history().history_set_history_state)
#define remove_history (*linked_history().remove_history)
#define rl_deprep_terminal (*linked_readline().rl_deprep_terminal)
#define rl_callback_handler_install (*linked_readline().rl_callback_handler_install)
#define rl_callback_handler_remove (*linked_readline().rl_callback_handler_remove)
#define rl_callback_read_char (*linked_readline().rl_callback_read_char)
#define rl_callback_sigcleanup (*linked_readline().rl_callback_sigcleanup)
#define rl_completion_matches (*linked_readline().rl_completion_matches)
#define rl_crlf (*linked_readline().rl_crlf)
#define rl_ding (*linked_readline().rl_ding)
#define rl_display_match_list (*linked_readline().rl_display_match_list)
#define rl_echo_signal_char (*linked_readline().rl_echo_signal_char)
#define rl_forced_update_display (*linked_readline().rl_forced_update_display)
#define rl_free_line_state (*linked_readline().rl_free_line_state)
#define rl_get_screen_size (*linked_readline().rl_get_screen_size)
#define rl_initialize (*linked_readline().rl_initialize)
#define rl_on_new_line (*linked_readline().rl_on_new_line)
#define rl_prep_terminal (*linked_readline().rl_prep_terminal)
#define rl_redisplay (*linked_readline().rl_redisplay)
#define rl_reset_screen_size (*linked_readline().rl_reset_screen_size)
#define rl_resize_terminal (*linked_readline().rl_resize_terminal)
#define rl_tty_set_echoing (*linked_readline().rl_tty_set_echoing)
#define rl_variable_bind (*linked_readline().rl_variable_bind)
#define rl_variable_value (*linked_readline().rl_variable_value)
#define stifle_history (*linked_history().stifle_history)
#define history_base (*linked_history().history_base)
#define history_length (*linked_history().history_length)
#define rl_already_prompted (*linked_readline().rl_already_prompted)
#define rl_attempted_completion_function (*linked_readline().rl_attempted_completion_function)
#define rl_attempted_completion_over (*linked_readline().rl_attempted_completion_over)
#define rl_catch_signals (*linked_readline().rl_catch_signals)
#define rl_catch_sigwinch (*linked_readline().rl_catch_sigwinch)
#define rl_char_is_quoted_p (*linked_readline().rl_char_is_quoted_p)
#define rl_completer_quote_characters (*linked_readline().rl_completer_quote_characters)
#define rl_completer_word_break_characters (*linked_readline().rl_completer_word_break_characters)
#define rl_completion_display_matches_hook (*linked_readline().rl_completion_display_matches_hook)
#define rl_completion_found_quote (*linked_readline().rl_completion_found_quote)
#define rl_completion_query_items (*linked_readline().rl_completion_query_items)
#define rl_completion_quote_character (*linked_readline().rl_completion_quote_character)
#define rl_deprep_term_function (*linked_readline().rl_deprep_term_function)
#define rl_directory_rewrite_hook (*linked_readline().rl_directory_rewrite_hook)
#define rl_end (*linked_readline().rl_end)
#define rl_eof_found (*linked_readline().rl_eof_found)
#define rl_filename_dequoting_function (*linked_readline().rl_filename_dequoting_function)
#define rl_filename_quote_characters (*linked_readline().rl_filename_quote_characters)
#define rl_filename_quoting_function (*linked_readline().rl_filename_quoting_function)
#define rl_filename_stat_hook (*linked_readline().rl_filename_stat_hook)
#define rl_instream (*linked_readline().rl_instream)
#define rl_line_buffer (*linked_readline().rl_line_buffer)
#define rl_outstream (*linked_readline().rl_outstream)
#define rl_point (*linked_readline().rl_point)
#define rl_prep_term_function (*linked_readline().rl_prep_term_function)
#define rl_readline_name (*linked_readline().rl_readline_name)
#endif
