// Shell functions: the table of definitions, calls with their own positional parameters and
// local variables, and the parse results the definitions keep alive.
#pragma once

#include <string>
#include <vector>

#include "syntax/tree.h"

// Keeps the parse result `tree` (a block of parse_line's) alive for a holder more.
void tree_hold(list *tree);

// Gives up a hold on `tree`, freeing it once nothing holds it: a line's tree is held while it
// runs, and by each function defined in it.
void tree_release(list *tree);

// The block the running commands come from, which a definition among them holds, and the number
// of the script's line it begins on ($LINENO of its first line).
void tree_set_running(list *tree, long first_line);
list *tree_running();
long tree_first_line();

// Defines the function `definition` (a COMMAND_FUNCTION record) of the running tree.
void function_define(command *definition);

// Whether a function of that name exists.
bool function_exists(const std::string &name);

// Forgets the function `name`; no error when there is none.
void function_unset(const std::string &name);

// Calls the function fields[0] with fields[1...] as its positional parameters. Its status: the
// last command's, or return's; 2 after reporting that calls are nested too deeply.
int function_call(std::vector<std::string> &fields, bool *interrupted);

// `local NAME[=value]...` in a function: the variable is restored when the call returns. False
// outside a function.
bool function_make_local(const std::string &name);
