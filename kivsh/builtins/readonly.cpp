// readonly: variables no assignment or unset can change.
#include <string.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "vars.h"

// Handles names left to right and stops at the first failure; nothing here undoes the names
// already done.
int readonly_builtin(char **argv) {
  char **arg = argv + 1;
  bool listing = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if (strcmp(*arg, "-p") != 0) {
      report_error("readonly: %s: invalid option", *arg);
      return special_builtin_failed(2);
    }
    listing = true;
  }
  // Without names the listing is printed whether or not -p was given.
  if (*arg == nullptr) {
    std::string text;
    // A variable with a null value is listed by its name alone, without an =.
    for (const variable_view &v : var_all())
      if (v.readonly)
        text += "readonly " + *v.name + (v.value ? "=" + sh_quoted(*v.value) : "") + "\n";
    return builtin_print("readonly", text) ? 0 : 1;
  }
  if (listing) {
    report_error("readonly: -p takes no names");
    return special_builtin_failed(2);
  }
  for (; *arg != nullptr; arg++) {
    const char *equals = strchr(*arg, '=');
    // The first = ends the name: a=b=c gives length 1 and the value b=c.
    size_t length = equals != nullptr ? equals - *arg : strlen(*arg);
    if (!valid_or_reported("readonly", *arg, length))
      return special_builtin_failed(2);
    // x= passes an empty string, a bare x a null pointer.
    if (!var_make_readonly(std::string(*arg, length), equals != nullptr ? equals + 1 : nullptr))
      return 2;
  }
  return 0;
}
