// Tab completion at kivsh's prompt.
#pragma once

// Makes readline complete the first word of a line from the builtins and the programs on PATH,
// and any later word, or a first word with a '/', from the file names.
void complete_commands_and_files();
