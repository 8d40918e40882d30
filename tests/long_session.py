#!/usr/bin/env python3
"""A long kivsh session under valgrind: thousands of generated lines through the plugin, with
repeats, listings, blank and comment lines, format specifiers and long lines, ended by a failed
parse (which ends a script). Passes when valgrind finds no errors and nothing definitely or
indirectly lost, and kivsh leaves nothing in the HOME of its own it runs with.

usage: long_session.py VALGRIND KIVSH ECHOLOG_SO
"""
import os
import random
import subprocess
import sys
import tempfile


def session_lines(count):
    rng = random.Random(7)
    lines = []
    for i in range(count):
        pick = rng.randrange(12)
        if pick == 0:
            lines.append("history")
        elif pick == 1 and lines:
            lines.append(lines[-1])  # a repeat of the latest entry
        elif pick == 2:
            lines.append(rng.choice(["", "   ", "\t", "# a comment", "   # indented comment"]))
        elif pick == 3:
            lines.append(rng.choice(["echo 'quoted'", 'echo "$HOME" | cat', "echo x > /dev/null"]))
        elif pick == 4:
            lines.append(rng.choice(["echo %s%n%p%x", "printf-ish %1$s %*d", "echo %%%%"]))
        elif pick == 5:
            lines.append("# " + "x" * rng.randrange(1000, 200000))
        elif pick == 6:
            lines.append("x=$i y=\"$x$x\" && echo $y ${x} $?")
        elif pick == 7:
            lines.append(rng.choice(["cd /", "cd", "cd /no/such/dir", "cd a b"]))
        elif pick == 8 and i % 10 == 0:
            lines.append(rng.choice(["true", "echo ran", "no-such-command", "/"]))
        elif pick == 9:
            lines.append("echo history " + str(i))
        else:
            lines.append(f"step {i} 'quoted word' \"and more\" \\# \xe9\xff")  # invalid UTF-8 too
    return lines


def isolated_environment(sandbox):
    """A HOME, state folder and history file in `sandbox`, the system's PATH, the C locale."""
    return {
        "HOME": os.path.join(sandbox, "home"),
        "XDG_STATE_HOME": os.path.join(sandbox, "state"),
        "KIVSH_HISTFILE": os.path.join(sandbox, "kivsh_history"),
        "PATH": "/usr/bin:/bin",
        "LC_ALL": "C",
        "LANGUAGE": "",
    }


def main():
    valgrind_path, kivsh, plugin = sys.argv[1:4]
    lines = session_lines(3000) + [random.Random(7).choice(["echo 'open", "echo a\0b", "if"])]
    script = "\n".join(lines).encode("latin-1") + b"\nexit 0\n"
    valgrind = [
        valgrind_path, "--quiet", "--error-exitcode=99", "--leak-check=full",
        "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect",
        "--child-silent-after-fork=yes",
    ]
    with tempfile.TemporaryDirectory(prefix="kivsh_test.") as sandbox:
        environment = isolated_environment(sandbox)
        for folder in (environment["HOME"], environment["XDG_STATE_HOME"]):
            os.mkdir(folder)
        result = subprocess.run(valgrind + [kivsh, "--plugin", plugin], input=script,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=environment, cwd=sandbox)
        left_in_home = sorted(os.listdir(environment["HOME"]))
    report = [line for line in result.stderr.decode("latin-1").splitlines() if line.startswith("==")]
    if result.returncode != 2 or report:
        print("\n".join(report[:80]))
        print(f"kivsh under valgrind exited with {result.returncode}")
        return 1
    if left_in_home:
        print(f"kivsh left in its HOME: {left_in_home}")
        return 1
    print("3000 lines: no valgrind errors, nothing definitely or indirectly lost")
    return 0


if __name__ == "__main__":
    sys.exit(main())
