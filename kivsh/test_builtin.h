// The test utility, also named [, built in: every loop and if condition runs it.
#pragma once

// test EXPRESSION, or [ EXPRESSION ]: 0 when the expression holds, 1 when not, 2 after reporting
// an expression that is not one ("kivsh: test: ...").
int test_builtin(char **argv);
