#include "input/match_listing.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "input/readline_link.h"

namespace {

listing_key_reader next_key;

const char kMore[] = "--More--";

// What a key answers to the question or to --More--, as readline takes it.
enum class answer { all, one_more_line, stop, interrupted };

// The answer of the next key that is one; a key that is none rings the bell. Enter asks for one
// more line only at --More--, and q stops only there.
answer next_answer(bool at_more) {
  for (;;) {
    int key = next_key();
    if (key < 0)
      return answer::interrupted;
    if (key == 'y' || key == 'Y' || key == ' ')
      return answer::all;
    if (key == 'n' || key == 'N' || key == 0x7f || key == 'G' - '@')
      return answer::stop;
    if (at_more && (key == '\n' || key == '\r'))
      return answer::one_more_line;
    if (at_more && (key == 'q' || key == 'Q'))
      return answer::stop;
    rl_ding();
  }
}

// What rl_display_match_list draws for the matches, row by row, or nothing when it cannot be
// caught. Readline draws the whole list in one go to its output, so that is pointed at a file
// meanwhile; its own paging, which does not wait in callback mode, is off.
std::vector<std::string> rows_drawn(char **matches, int count, int longest) {
  fflush(rl_outstream);
  int output = fileno(rl_outstream), file = memfd_create("kivsh-matches", MFD_CLOEXEC);
  int terminal = file >= 0 ? dup(output) : -1;
  if (terminal < 0 || dup2(file, output) < 0) {
    if (file >= 0)
      close(file);
    if (terminal >= 0)
      close(terminal);
    return {};
  }
  std::string paging = rl_variable_value("page-completions");
  rl_variable_bind("page-completions", "off");
  rl_display_match_list(matches, count, longest);
  rl_variable_bind("page-completions", paging.c_str());
  fflush(rl_outstream);
  dup2(terminal, output);
  close(terminal);

  std::string drawn;
  char buffer[4096];
  for (ssize_t got; (got = pread(file, buffer, sizeof buffer, drawn.size())) > 0;)
    drawn.append(buffer, got);
  close(file);
  // The list begins on a line of its own and each row ends with its line.
  std::vector<std::string> rows;
  for (size_t begin = drawn.find('\n') + 1, end; begin < drawn.size(); begin = end + 1) {
    end = drawn.find('\n', begin);
    if (end == std::string::npos)
      end = drawn.size();
    rows.push_back(drawn.substr(begin, end - begin));
  }
  return rows;
}

// Draws `rows` below the line, stopping at --More-- after each screen as readline's own paging
// does; false when a key was interrupted there.
bool show_rows(const std::vector<std::string> &rows) {
  int height, width;
  rl_get_screen_size(&height, &width);
  bool paging = strcmp(rl_variable_value("page-completions"), "on") == 0;
  rl_crlf();
  int lines = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    fputs(rows[i].c_str(), rl_outstream);
    rl_crlf();
    if (!paging || ++lines < height - 1 || i + 1 == rows.size())
      continue;
    fputs(kMore, rl_outstream);
    fflush(rl_outstream);
    answer more = next_answer(true);
    if (more == answer::interrupted)
      return false;
    fprintf(rl_outstream, "\r%*s\r", static_cast<int>(strlen(kMore)), "");
    if (more == answer::stop)
      break;
    lines = more == answer::one_more_line ? lines - 1 : 0;
  }
  return true;
}

// Readline's hook for listing the `count` matches after matches[0], the longest `longest`
// columns wide; the cursor is below the line being edited. The prompt and the line are drawn
// again below the list, unless a signal ended it: what answers the signal draws them.
void list_matches(char **matches, int count, int longest) {
  if (rl_completion_query_items > 0 && count >= rl_completion_query_items) {
    rl_crlf();
    fprintf(rl_outstream, "Display all %d possibilities? (y or n)", count);
    fflush(rl_outstream);
    answer all = next_answer(false);
    if (all == answer::interrupted)
      return;
    if (all == answer::stop) {
      rl_crlf();
      rl_forced_update_display();
      return;
    }
  }
  std::vector<std::string> rows = rows_drawn(matches, count, longest);
  if (rows.empty())
    rl_display_match_list(matches, count, longest);
  else if (!show_rows(rows))
    return;
  rl_forced_update_display();
}

} // namespace

void list_matches_a_screen_at_a_time(listing_key_reader read_key) {
  next_key = read_key;
  rl_completion_display_matches_hook = list_matches;
}
