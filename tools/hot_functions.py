#!/usr/bin/env python3
"""Writes kivsh/hot_functions.txt: the functions of kivsh that scripts run, which the link lays
out first and together.

usage: hot_functions.py KIVSH [--output FILE]

Runs the start of each workload of bench/workloads/ under callgrind (its first 20 lines are enough:
the rest repeats them), maps the instructions that ran to kivsh's functions by their addresses,
and lists those functions, the ones most workloads ran first, then by their place in KIVSH. Run it
again after changes that move work between functions; a name the list holds that no longer
exists is skipped by the link, and a function missing from it costs a script a page or so.
"""
import argparse
import bisect
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import shells  # noqa: E402  (bench/shells.py: the workloads and how each is run)

LINES = 20
HEADER = """\
# The functions of kivsh that scripts run, laid out first and together by the link so that a
# script maps few pages of the program. Written by tools/hot_functions.py; do not edit by hand.
"""


def functions(kivsh):
    """kivsh's functions as (address, size, mangled name), by address."""
    listing = subprocess.run(["nm", "--defined-only", "-S", kivsh], capture_output=True, text=True,
                             check=True).stdout
    found = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            found.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    return sorted(found)


def addresses_run(profile, program):
    """The addresses of `program`'s instructions that ran, from a callgrind --dump-instr profile.
    Positions are absolute ("0x..."), relative to the last one ("+N", "-N") or the same ("*")."""
    names, current, last, seen = {}, "", 0, set()
    for line in open(profile):
        line = line.rstrip("\n")
        named = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if named:
            if named.group(3):
                names[named.group(2)] = named.group(3)
            if named.group(1) == "ob":
                current = names.get(named.group(2), "")
            continue
        if not line or line[0] not in "0123456789+-*":
            continue
        position = line.split()[0]
        if position.startswith("0x"):
            last = int(position, 16)
        elif position[0] in "+-":
            last += int(position)
        elif position != "*":
            continue
        if current == program:
            seen.add(last)
    return seen


def profile_workload(kivsh, path, folder):
    """The addresses of kivsh that the start of the workload at `path` ran."""
    workload = shells.read_workload(path)
    full = os.path.join(folder, "full.sh")
    with open(full, "w") as out:
        subprocess.run(["sh", path], cwd=folder, stdout=out, check=True)
    script = os.path.join(folder, "script.sh")
    with open(full) as source, open(script, "w") as out:
        out.writelines(line for _, line in zip(range(LINES), source))
    profile = os.path.join(folder, "callgrind.out")
    shells.start([kivsh], workload["how"], script, folder,
                 ["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + profile])
    return addresses_run(profile, kivsh)


def main():
    parser = argparse.ArgumentParser(description="Lists the functions of kivsh that scripts run.")
    parser.add_argument("kivsh")
    parser.add_argument("--output", default=os.path.join(HERE, "..", "kivsh", "hot_functions.txt"))
    args = parser.parse_args()
    kivsh = os.path.realpath(args.kivsh)
    table = functions(kivsh)
    starts = [address for address, _, _ in table]
    paths = sorted(os.path.join(shells.WORKLOADS, name) for name in os.listdir(shells.WORKLOADS))
    runs = collections.Counter()
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor() as pool:
        folders = [os.path.join(scratch, str(n)) for n in range(len(paths))]
        for folder in folders:
            os.mkdir(folder)
        for seen in pool.map(lambda job: profile_workload(kivsh, *job), zip(paths, folders)):
            ran = set()
            for address in seen:
                k = bisect.bisect_right(starts, address) - 1
                if k >= 0 and address < table[k][0] + max(table[k][1], 1):
                    ran.add(k)
            runs.update(ran)
    if not runs:
        sys.exit("hot_functions.py: no instruction of %s ran under callgrind" % kivsh)
    order = sorted(runs, key=lambda k: (-runs[k], table[k][0]))
    with open(args.output, "w") as out:
        out.write(HEADER)
        out.writelines(table[k][2] + "\n" for k in order)
    print("%d functions, %d bytes, from %d workloads" % (len(order), sum(table[k][1] for k in order),
                                                          len(paths)))


if __name__ == "__main__":
    main()
