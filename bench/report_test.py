#!/usr/bin/env python3
"""Runs report.py on made-up results: the verdicts of a full and of a quick run, a failed
benchmark, which the report names and fails on, and the note that stands for Boost's rows when
the benchmarks were built without it.

usage: report_test.py
"""
import json
import os
import subprocess
import sys
import tempfile

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report.py")


def result(name, ns, error=None):
    run = {"name": name, "run_name": name, "run_type": "iteration", "real_time": ns, "time_unit": "ns"}
    if error:
        run.update(error_occurred=True, error_message=error)
    return run


# Each figure's two benchmarks, with times whose ratio is the figure.
RESULTS = [
    result("hook/distinct/plugin", 119), result("hook/distinct/by_hand", 100),
    result("links/queue_cycle/list", 100), result("links/queue_cycle/raw", 100),
    result("view/sort/lambda/1000", 150), result("view/sort/list_sort/1000", 100),
]

CASES = [
    # (what, options, extra results, expected figure rows, expected status, expected stderr,
    #  whether the note on Boost is expected)
    ("a full run judges every figure", [], [], [
        "| queue cycle / out-of-line link writes | 1.00 | at most 1.6 | yes |",
        "| hook / its calls written out, distinct lines | 1.19 | at most 1.15 | no |",
        "| C++ view: sort with a lambda / list_sort, 1e3 | 1.50 | at most 1.05 | no |",
    ], 0, "", False),
    ("a quick run leaves a figure near its target unjudged", ["--quick"], [], [
        "| queue cycle / out-of-line link writes | 1.00 | at most 1.6 | yes |",
        "| hook / its calls written out, distinct lines | 1.19 | at most 1.15 | quick run: indicative |",
        "| C++ view: sort with a lambda / list_sort, 1e3 | 1.50 | at most 1.05 | no |",
    ], 0, "", False),
    ("a failed benchmark is named and fails the report", [], [result("parse/simple", 1, "went wrong")], [
        "| queue cycle / out-of-line link writes | 1.00 | at most 1.6 | yes |",
        "| hook / its calls written out, distinct lines | 1.19 | at most 1.15 | no |",
        "| C++ view: sort with a lambda / list_sort, 1e3 | 1.50 | at most 1.05 | no |",
    ], 1, "report.py: parse/simple failed: went wrong\n", False),
    ("the scaling table without Boost says why its rows are missing", [],
     [result("scaling/walk/list/1000", 1000), result("scaling/walk/std_list/1000", 1000)], [
        "| queue cycle / out-of-line link writes | 1.00 | at most 1.6 | yes |",
        "| hook / its calls written out, distinct lines | 1.19 | at most 1.15 | no |",
        "| C++ view: sort with a lambda / list_sort, 1e3 | 1.50 | at most 1.05 | no |",
    ], 0, "", True),
    ("the scaling table with Boost has no such note", [],
     [result("scaling/walk/list/1000", 1000), result("scaling/walk/boost_intrusive/1000", 1000)], [
        "| queue cycle / out-of-line link writes | 1.00 | at most 1.6 | yes |",
        "| hook / its calls written out, distinct lines | 1.19 | at most 1.15 | no |",
        "| C++ view: sort with a lambda / list_sort, 1e3 | 1.50 | at most 1.05 | no |",
    ], 0, "", False),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for what, options, extra, rows, status, stderr, boost_note in CASES:
            path = os.path.join(work, "results.json")
            with open(path, "w") as f:
                json.dump({"benchmarks": RESULTS + extra}, f)
            done = subprocess.run([sys.executable, REPORT, *options, path], capture_output=True, text=True)
            got = [line for line in done.stdout.splitlines() if line.count("|") == 5 and "at most" in line]
            noted = "Boost.Intrusive was not found" in done.stdout
            if (got, done.returncode, done.stderr, noted) != (rows, status, stderr, boost_note):
                print(f"FAIL: {what}\n--- rows\n" + "\n".join(got) +
                      f"\n--- status {done.returncode}, note on Boost {noted}\n--- stderr\n{done.stderr}")
                failures += 1
            else:
                print(f"ok: {what}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
