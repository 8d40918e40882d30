#!/usr/bin/env python3
"""Times whole shell processes, kivsh against dash, bash, mksh, busybox sh, zsh and yash, on the
workloads in bench/workloads/ and prints a table of them.

usage: shells.py KIVSH [--runs N] [--only NAME]...

Each workload file is run by sh in a fresh folder; what it prints is the script the shells run,
and the files it makes there are theirs to use. Its first line (a comment) names the row; a line
"# how: -c" runs the script as -c's string, "# how: pipe" feeds it through a pipe on standard
input (a file's name otherwise), "# starts: N" starts the shell N times for one measurement.

Every round starts each shell once per workload, in an order that turns each round, so that a
drift of the machine's speed during the run reaches every shell alike. A shell's ratio to dash is
taken round by round and shown as min/median/max over the rounds; the times shown are medians.
Peak memory is the median of three more runs under GNU time (one start of the shell each), the
first of them the warm-up: where the kernel lays a program out in memory changes from run to run,
and with it how many of the program's pages a run has resident.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PEAK_RUNS = 3
WORKLOADS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workloads")

# Name in the table and the command that starts the shell (None: the kivsh given); a shell whose
# program is not installed is left out.
SHELLS = [
    ("kivsh", None),
    ("dash", ["dash"]),
    ("bash", ["bash", "--posix"]),
    ("mksh", ["mksh"]),
    ("busybox", ["busybox", "sh"]),
    ("zsh", ["zsh", "--emulate", "sh"]),
    ("yash", ["yash"]),
]


def read_workload(path):
    """The workload's row name, how it is run and how many starts one measurement takes."""
    with open(path) as f:
        lines = f.read().splitlines()
    workload = {"name": lines[0].lstrip("# "), "how": "file", "starts": 1}
    for line in lines[1:]:
        if line.startswith("# how:"):
            workload["how"] = line.split(":", 1)[1].strip()
        elif line.startswith("# starts:"):
            workload["starts"] = int(line.split(":", 1)[1])
    return workload


def start(command, how, script, folder, wrapper=()):
    """Runs the shell `command` once on `script` in `folder`, under `wrapper` if given."""
    feeder = None
    stdin = subprocess.DEVNULL
    if how == "-c":
        with open(script) as f:
            argv = command + ["-c", f.read()]
    elif how == "pipe":
        feeder = subprocess.Popen(["cat", script], stdout=subprocess.PIPE)
        stdin = feeder.stdout
        argv = command
    else:
        argv = command + [script]
    shell = subprocess.Popen(list(wrapper) + argv, cwd=folder, stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if feeder:
        feeder.stdout.close()
        feeder.wait()
    if shell.wait() != 0:
        raise RuntimeError(f"{' '.join(command)} ended with {shell.returncode} on {script}")


def seconds(command, how, script, folder, starts):
    """Wall seconds of `starts` runs of the shell one after the other."""
    begin = time.monotonic()
    for _ in range(starts):
        start(command, how, script, folder)
    return time.monotonic() - begin


def peak_kib(command, how, script, folder):
    """Peak resident KiB of one run, as GNU time reads it: a process forked from this one would
    count this interpreter's own memory as the shell's."""
    report = os.path.join(folder, "peak")
    start(command, how, script, folder, ["/usr/bin/time", "-f", "%M", "-o", report])
    with open(report) as f:
        return int(f.read().split()[-1])


def spread(values):
    """min/median/max of the values."""
    return f"{min(values):.2f}/{statistics.median(values):.2f}/{max(values):.2f}"


def run_workload(path, shells, runs):
    """The row of the table for one workload file."""
    workload = read_workload(path)
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "script.sh")
        with open(script, "w") as out:
            subprocess.run(["sh", path], cwd=folder, stdout=out, check=True)
        # The memory runs double as the warm-up.
        peaks = {name: statistics.median(peak_kib(command, workload["how"], script, folder)
                                         for _ in range(PEAK_RUNS))
                 for name, command in shells}
        walls = {name: [] for name, _ in shells}
        for round_ in range(runs):
            turn = shells[round_ % len(shells):] + shells[:round_ % len(shells)]
            for name, command in turn:
                walls[name].append(seconds(command, workload["how"], script, folder, workload["starts"]))
    return workload["name"], walls, peaks


def print_row(name, walls, peaks, names):
    """Prints the workload's row: each shell's median seconds, kivsh's ratios, the peaks."""
    median = {shell: statistics.median(walls[shell]) for shell in names}
    fastest_other = min((shell for shell in names if shell != "kivsh"), key=median.get)
    cells = [f"{median[shell]:.3f}" for shell in names]
    to_dash = [k / d for k, d in zip(walls["kivsh"], walls["dash"])]
    to_fastest = [k / f for k, f in zip(walls["kivsh"], walls[fastest_other])]
    memory = f"{peaks['kivsh'] / 1024:.1f} / {peaks['dash'] / 1024:.1f} ({peaks['kivsh'] / peaks['dash']:.2f})"
    print(f"| {name} | " + " | ".join(cells) + f" | {spread(to_dash)} | {spread(to_fastest)} "
          f"{fastest_other} | {memory} | {max(peaks.values()) / 1024:.1f} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description="Whole shell processes on the workloads of bench/workloads/.")
    parser.add_argument("kivsh")
    parser.add_argument("--runs", type=int, default=5, help="rounds per workload (5)")
    parser.add_argument("--only", action="append", default=[],
                        help="a workload file's name without .sh (may be repeated)")
    args = parser.parse_args()
    shells = [(name, command or [os.path.abspath(args.kivsh)]) for name, command in SHELLS
              if command is None or shutil.which(command[0])]
    names = [name for name, _ in shells]
    missing = [name for name, _ in SHELLS if name not in names]
    if "dash" in missing:
        sys.exit("shells.py: dash is needed as the yardstick (tools/packages.sh shells installs it)")
    if missing:
        print(f"Not installed, left out: {', '.join(missing)}.")
    files = sorted(f for f in os.listdir(WORKLOADS) if f.endswith(".sh"))
    if args.only:
        files = [f for f in files if f[:-3] in args.only or f[3:-3] in args.only]
    print("Seconds are medians of whole processes; kivsh / dash and kivsh / the fastest other shell "
          "are min/median/max over the rounds; peak resident memory in MiB.\n")
    print("| Workload | " + " | ".join(names) + " | kivsh / dash | kivsh / fastest other "
          "| Peak MiB kivsh / dash | Largest peak |")
    print("|---" * (len(names) + 5) + "|")
    for file in files:
        print_row(*run_workload(os.path.join(WORKLOADS, file), shells, args.runs), names)


if __name__ == "__main__":
    main()
