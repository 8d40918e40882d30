#!/usr/bin/env python3
"""Times kivsh on a history of a million records, whole processes taking turns, and prints a table.

usage: history_scale.py KIVSH [--records N] [--pairs N]

The history is a folder of three machines' files, N records in all (1e6 by default), each command
with its end, the machines' commands interleaved in time, as bench/history_file_bench.cpp makes
them. Four figures, each the median of the pairwise ratios of N pairs (21 by default):

- start-up: kivsh at a pseudo-terminal, the plugin loaded as a session at a terminal loads it,
  timed from its start until its first prompt is on the terminal, with the million-record folder
  against an empty one; and until it has ended on a Ctrl-D typed at that prompt, which it reads
  only once the history is loaded;
- the first prompt against dash's: kivsh with an empty history and `dash -i`, each on a fresh
  pseudo-terminal that is its controlling terminal, timed from the fork until the prompt is on
  the terminal;
- lookup: `kivsh -c 'recall TEXT'` against `grep -F TEXT` over the same files, both writing to a
  file (GNU grep stops at the first match when its output is /dev/null), for a text few commands
  hold and for one that one command in nine holds;
- trim: a session at a pseudo-terminal that runs one command and ends on a Ctrl-D, on one
  machine's file of N lines (N / 2 commands with their ends), which that first command trims,
  against an empty file; a fresh copy of the file for every run, written to disk beforehand, as a
  history file is between sessions. Time from the start to the end, and peak memory.
"""
import argparse
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MACHINES = 3
START_MS = 1766300000000


def make_folder(state, records, machines=MACHINES):
    """A history folder in `state` of `records` commands over `machines` files; its files."""
    folder = os.path.join(state, "kivsh")
    os.makedirs(folder)
    paths = []
    for m in range(machines):
        machine = "%031d%d" % (0, m)
        lines = []
        for n in range(m, records, machines):
            number = str(n)
            lines.append("#\\1\tcmd\t%s:%s\t%d\thost\t/home/user\techo %s%s\n"
                         "#\\1\tend\t%s:%s\t0\t1\n"
                         % (machine, number, START_MS + n, number, "x" * (n * 7 % 30),
                            machine, number))
        path = os.path.join(folder, "history-" + machine)
        with open(path, "w") as f:
            f.writelines(lines)
        paths.append(path)
        if m == 0:
            with open(os.path.join(state, "kivsh-machine-id"), "w") as f:
                f.write(machine + "\n")
    return paths


def environment(home):
    """kivsh's environment: its own HOME and state folder, nothing of this machine's."""
    return {"HOME": home, "XDG_STATE_HOME": os.path.join(home, "state"), "PATH": "/usr/bin:/bin",
            "LC_ALL": "C", "TERM": "xterm", "KIVSH_HISTSIZE": "10000"}


def drain(master):
    """Reads the pseudo-terminal `master` until the program on it has closed it."""
    while True:
        try:
            if not os.read(master, 65536):
                return
        except OSError:
            return


def start_at_terminal(kivsh, env):
    """Seconds from kivsh's start at a pseudo-terminal to its first prompt, and to its end on a
    Ctrl-D typed at it."""
    master, slave = pty.openpty()
    began = time.perf_counter()
    process = subprocess.Popen([kivsh], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True, close_fds=True)
    os.close(slave)
    seen = b""
    while b"kivsh$ " not in seen:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            process.kill()
            sys.exit("kivsh showed no prompt: %r" % seen[-200:])
        seen += os.read(master, 65536)
    prompted = time.perf_counter()
    os.write(master, b"\x04")
    drain(master)
    process.wait()
    ended = time.perf_counter()
    os.close(master)
    return prompted - began, ended - began


def first_prompt(argv, prompt, env):
    """Seconds from the start of `argv` on a fresh pseudo-terminal, its controlling terminal as a
    login's is (a session of its own opens it), until `prompt` is on the terminal; then Ctrl-D
    ends it."""
    master, slave = pty.openpty()
    terminal = os.ttyname(slave)
    began = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, setsid=True, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, terminal, os.O_RDWR, 0), (os.POSIX_SPAWN_DUP2, 0, 1),
        (os.POSIX_SPAWN_DUP2, 0, 2)])
    os.close(slave)
    seen = b""
    while prompt not in seen:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            os.kill(pid, 9)
            sys.exit("%s showed no prompt: %r" % (argv[0], seen[-200:]))
        seen += os.read(master, 65536)
    prompted = time.perf_counter()
    os.write(master, b"\x04")
    drain(master)
    os.waitpid(pid, 0)
    os.close(master)
    return prompted - began


def one_command(kivsh, env, original, copy, wrapper=()):
    """Seconds that a session at a pseudo-terminal takes to run one command and end on a Ctrl-D,
    started by `wrapper`, with `copy` made afresh from `original` beforehand when given."""
    if original is not None:
        shutil.copyfile(original, copy)
        with open(copy, "rb+") as f:
            os.fsync(f.fileno())
    master, slave = pty.openpty()
    began = time.perf_counter()
    process = subprocess.Popen(list(wrapper) + [kivsh], stdin=slave, stdout=slave, stderr=slave,
                               env=env, start_new_session=True, close_fds=True)
    os.close(slave)
    seen = b""
    for prompts, typed in ((1, b"true\n"), (2, b"\x04")):
        while seen.count(b"kivsh$ ") < prompts:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                process.kill()
                sys.exit("kivsh showed no prompt: %r" % seen[-200:])
            seen += os.read(master, 65536)
        os.write(master, typed)
    drain(master)
    process.wait()
    ended = time.perf_counter()
    os.close(master)
    return ended - began


def first_command(kivsh, env, work, original=None, copy=None):
    """Seconds of one_command, and its peak resident KiB in a second run as GNU time reads it: a
    process forked from this one would count this interpreter's own memory as kivsh's."""
    seconds = one_command(kivsh, env, original, copy)
    report = os.path.join(work, "peak")
    one_command(kivsh, env, original, copy, ["/usr/bin/time", "-f", "%M", "-o", report])
    with open(report) as f:
        return seconds, float(f.read().split()[-1])


def run_to_file(command, env, out):
    """Seconds `command` takes with its output written to the file `out`."""
    with open(out, "w") as f:
        began = time.perf_counter()
        subprocess.run(command, env=env, stdout=f, check=False)
        return time.perf_counter() - began


def pairs(first, second, count):
    """Times of `first` and `second` taking turns, and the median of their pairwise ratios. Each
    returns a time or a tuple of times; the result then holds a triple for each."""
    runs = []
    for i in range(count + 1):
        if i % 2 == 0:
            x, y = first(), second()
        else:
            y, x = second(), first()
        if i > 0:  # the first pair warms up, so that the files are in the page cache
            runs.append((x, y) if isinstance(x, tuple) else ((x,), (y,)))
    results = []
    for k in range(len(runs[0][0])):
        a = [x[k] for x, _ in runs]
        b = [y[k] for _, y in runs]
        results.append((statistics.median(a), statistics.median(b),
                        statistics.median([x / y for x, y in zip(a, b)])))
    return results if len(results) > 1 else results[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kivsh")
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--pairs", type=int, default=21)
    args = parser.parse_args()
    kivsh = os.path.abspath(args.kivsh)
    work = tempfile.mkdtemp(prefix="kivsh_history_scale.")
    try:
        full, empty = os.path.join(work, "full"), os.path.join(work, "empty")
        files = make_folder(os.path.join(full, "state"), args.records)
        os.makedirs(os.path.join(empty, "state", "kivsh"))
        size = sum(os.path.getsize(p) for p in files)
        print("A history of %d records with their ends in %d files, %.0f MB; %d pairs each.\n"
              % (args.records, MACHINES, size / 1e6, args.pairs))
        print("| Figure | ms | against | ms | ratio | Target |")
        print("|---|---|---|---|---|---|")
        prompt, ended = pairs(lambda: start_at_terminal(kivsh, environment(full)),
                              lambda: start_at_terminal(kivsh, environment(empty)), args.pairs)
        print("| start-up at a terminal to the first prompt, %d records | %.1f | no records | %.1f "
              "| %.2f | at most 1.5 |" % ((args.records, ) + tuple(v * 1e3 for v in prompt[:2]) +
                                          (prompt[2], )))
        print("| the same to the end on Ctrl-D at that prompt, the history loaded | %.1f | "
              "no records | %.1f | %.2f | |" % (ended[0] * 1e3, ended[1] * 1e3, ended[2]))
        dash = [shutil.which("dash"), "-i"]
        dash_prompt = b"# " if os.geteuid() == 0 else b"$ "
        a, b, r = pairs(lambda: first_prompt([kivsh], b"kivsh$ ", environment(empty)),
                        lambda: first_prompt(dash, dash_prompt, environment(empty)), args.pairs)
        print("| start-up at a terminal to the first prompt, no records | %.1f | `dash -i` | %.1f "
              "| %.2f | at most 1.2 |" % (a * 1e3, b * 1e3, r))
        out = os.path.join(work, "out")
        # A text 11 commands in 1e5 hold ("echo 4242" and the numbers it begins), and one that
        # one command in nine holds.
        for text in ("echo 4242", "echo 9"):
            env = environment(full)
            a, b, r = pairs(lambda: run_to_file([kivsh, "-c", 'recall "$1"', "kivsh", text], env, out),
                            lambda: run_to_file(["grep", "-F", text] + files, env, out), args.pairs)
            with open(out) as f:
                found = sum(1 for _ in f)
            print("| `recall '%s'` (%d lines) | %.1f | `grep -F` | %.1f | %.2f | at most 2 |"
                  % (text, found, a * 1e3, b * 1e3, r))
        # One machine's file that its first command trims, against an empty one.
        one, none = os.path.join(work, "one"), os.path.join(work, "none")
        original = make_folder(os.path.join(one, "state"), args.records // 2, 1)[0]
        kept = os.path.join(work, "original")
        os.rename(original, kept)
        make_folder(os.path.join(none, "state"), 0, 1)
        times, memory = pairs(lambda: first_command(kivsh, environment(one), work, kept, original),
                              lambda: first_command(kivsh, environment(none), work), args.pairs)
        print("| a session's first command, %d-line file (trimmed) | %.1f | an empty file | "
              "%.1f | %.2f | at most 2 |" % ((args.records, ) + tuple(v * 1e3 for v in times[:2])
                                                + (times[2], )))
        print("| the same: peak memory | %.1f MiB | an empty file | %.1f MiB | %.2f | at most 2 |"
              % (memory[0] / 1024, memory[1] / 1024, memory[2]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
