// The listing of a completion's matches at kivsh's prompt, as bash shows it: asked for first when
// there are many, then a screen at a time.
#pragma once

// The next key typed, or -1 when the listing is to end unanswered: Ctrl-C, a hangup or the end of
// input, which the caller answers once readline is done with the key that listed the matches.
using listing_key_reader = int (*)();

// Makes readline list the matches through kivsh, which asks "Display all N possibilities?" from
// completion-query-items matches on and, with page-completions on, stops at --More-- after each
// screen, reading the answers with `read_key`: readline answers and pages nothing itself when it
// is fed a key at a time.
void list_matches_a_screen_at_a_time(listing_key_reader read_key);
