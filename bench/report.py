#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into the tables of docs/benchmarks.md and the sort plot's data;
names on standard error the benchmarks that failed, and then fails.

usage: report.py [--quick] [--plot PLOT_DATA.tsv] RESULTS.json...

Every figure is a ratio of two medians measured in the same run of the same binary. With --quick
(one short run of each benchmark), a figure within a fifth of its target is not judged.
"""
import argparse
import json
import sys

# How far one short run strays: single quick runs of the same benchmark differ by up to a fifth.
QUICK_SPREAD = 0.2


def runs_of(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            runs += json.load(f)["benchmarks"]
    return runs


def medians(runs):
    times = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"])
        # a run without repetitions is its own median
        if run.get("run_type") == "aggregate" or name not in times:
            times[name] = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[run["time_unit"]]
    return times


def line_lengths(runs):
    """The length in bytes of each parse benchmark's line, by benchmark name."""
    return {run.get("run_name", run["name"]): run["bytes"] for run in runs
            if "bytes" in run and run.get("aggregate_name") in (None, "mean", "median")}


def ratio(times, a, b):
    if a in times and b in times and times[b] > 0:
        return times[a] / times[b]
    return None


def sizes_of(times, prefix):
    """The sizes measured under `prefix`, largest first."""
    return sorted({int(name[len(prefix):].split("/")[-1]) for name in times
                   if name.startswith(prefix) and name[len(prefix):].split("/")[-1].isdigit()}, reverse=True)


def table(out, intro, header, rows):
    """Appends a table to `out`, after a line of its own when `intro`; nothing when it has no rows."""
    if not rows:
        return
    if out:
        out.append("")
    if intro:
        out += [intro, ""]
    out += [header, "|" + "---|" * (header.count("|") - 1)] + rows


def show(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


INPUTS = ["random", "sorted", "reversed", "nearly_sorted", "few_distinct"]
SIZES = [1000, 10000, 100000, 1000000]
SORTERS = ["list_sort", "unchecked", "unchecked_without_rechecks", "std_list"]
# The plot's sorters, in the order bench/plot.gp names them.
PLOTTED = SORTERS + ["boost_intrusive"]
# The scaling operations: the list's benchmark, its label, and the operation its counterparts do.
SCALING = [("push_erase", "push_back, then erase", "push_erase"), ("splice", "splice half away and back", "splice"),
           ("walk", "walk, C loop", "walk"), ("walk_view", "walk, C++ view's range-for", "walk")]
IMPLEMENTATIONS = ["list", "unchecked", "std_list", "boost_intrusive"]
BOOST_MISSING = ("Boost.Intrusive was not found when the benchmarks were built, so its rows are left out "
                 "(Debian: libboost-dev).")


def sort_name(kind, layout, sorter, n):
    return f"sort/{kind}/{layout}/{sorter}/{n}"


def verdict(value, target, quick):
    """Whether `value` meets the target "at most `target`", as far as the run can tell."""
    if quick and abs(value - target) < QUICK_SPREAD * target:
        return "quick run: indicative"
    return "yes" if value <= target else "no"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--plot")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()
    runs = runs_of(args.results)
    times = medians(runs)
    out = []

    repeated = [times.get(f"hook/repeated/{n}") for n in (100, 1000000)]
    flat = repeated[1] / repeated[0] if None not in repeated else None
    figures = [
        ("list_sort / unchecked, random 1e6", ratio(times, sort_name("random", "memory", "list_sort", 1000000), sort_name("random", "memory", "unchecked", 1000000)), 1.15),
        ("list_sort / unchecked, random 1e3", ratio(times, sort_name("random", "memory", "list_sort", 1000), sort_name("random", "memory", "unchecked", 1000)), 1.25),
        ("list_sort / std::list::sort, sorted 1e6", ratio(times, sort_name("sorted", "memory", "list_sort", 1000000), sort_name("sorted", "memory", "std_list", 1000000)), 0.12),
        ("queue cycle / out-of-line link writes", ratio(times, "links/queue_cycle/list", "links/queue_cycle/raw"), 1.6),
        ("hook / its calls written out, distinct lines", ratio(times, "hook/distinct/plugin", "hook/distinct/by_hand"), 1.15),
        ("hook, repeated line: 1e6 entries / 1e2 entries", flat, 1.3),
        ("script lines from a pipe: kivsh's reader / getline, 1e6", ratio(times, "script/pipe/peek/1000000", "script/pipe/getline/1000000"), 2),
        ("C++ view: range-for / C loop, 1e6", ratio(times, "view/walk/range_for/1000000", "view/walk/c_loop/1000000"), 1.05),
        ("C++ view: sort with a lambda / list_sort, 1e3", ratio(times, "view/sort/lambda/1000", "view/sort/list_sort/1000"), 1.05),
        ("C++ view: sort with a lambda / list_sort, 1e6", ratio(times, "view/sort/lambda/1000000", "view/sort/list_sort/1000000"), 1.05),
        ("history file: kivsh's load of 1e6 lines / of 1e4 lines", ratio(times, "history/load/kivsh/1000000", "history/load/kivsh/10000"), 1.5),
    ]
    table(out, None, "| Figure | Ratio | Target | Met |",
          [f"| {name} | {show(value)} | at most {target} | {verdict(value, target, args.quick)} |"
           for name, value, target in figures if value is not None])

    rows = []
    for kind in INPUTS:
        for layout in ("memory", "scattered"):
            for n in SIZES:
                own = times.get(sort_name(kind, layout, "list_sort", n))
                if own is None:
                    continue
                cells = [show(ratio(times, sort_name(kind, layout, "list_sort", n), sort_name(kind, layout, other, n))) for other in SORTERS[1:]]
                rows.append(f"| {kind} | {layout} | {n} | {own / n * 1e9:.1f} | " + " | ".join(cells) + " |")
    table(out, "Sort, nanoseconds per element, and list_sort's time as a ratio of the others:",
          "| Input | Layout | n | list_sort ns/elem | / unchecked | / unchecked without re-checks | / std::list::sort |", rows)

    boost_found = any("/boost_intrusive/" in name for name in times)
    rows = []
    for kind in INPUTS:
        for layout in ("memory", "scattered"):
            for n in SIZES:
                boost = times.get(sort_name(kind, layout, "boost_intrusive", n))
                if boost is None:
                    continue
                cells = [show(t and t / n * 1e9, 1) for t in
                         (times.get(sort_name(kind, layout, sorter, n)) for sorter in ("list_sort", "unchecked", "std_list"))]
                rows.append(f"| {kind} | {layout} | {n} | " + " | ".join(cells) + f" | {boost / n * 1e9:.1f} | "
                            f"{show(ratio(times, sort_name(kind, layout, 'list_sort', n), sort_name(kind, layout, 'boost_intrusive', n)))} |")
    table(out, "Sort against boost::intrusive::list::sort, nanoseconds per element:",
          "| Input | Layout | n | list_sort | unchecked | std::list::sort | boost::intrusive | list_sort / boost |", rows)

    rows = []
    for op, label, counterpart in SCALING:
        for n in SIZES:
            own = f"scaling/{op}/list/{n}"
            if own not in times:
                continue
            found = [times[own]] + [times.get(f"scaling/{counterpart}/{impl}/{n}") for impl in IMPLEMENTATIONS[1:]]
            per = 1 if op == "splice" else n
            cells = [show(t and t / per * 1e9) for t in found]
            rows.append(f"| {label} | {n} | " + " | ".join(cells) +
                        f" | {show(ratio(times, own, f'scaling/{counterpart}/boost_intrusive/{n}'))} |")
    table(out, "The list operations from 1e3 to 1e6 members, in memory order: nanoseconds per member (for the splices, per pair of splices):",
          "| Operation | n | list | unchecked | std::list | boost::intrusive | list / boost |", rows)
    if rows and not boost_found:
        out += ["", BOOST_MISSING]

    rows = []
    for n in SIZES:
        static, shared = (times.get(sort_name("random", "memory", sorter, n)) for sorter in ("list_sort", "list_sort_shared"))
        if static is not None and shared is not None:
            rows.append(f"| {n} | {static / n * 1e9:.1f} | {shared / n * 1e9:.1f} | {shared / static:.2f} |")
    table(out, "The same list_sort, linked from the static library and called in Echolog.so (random keys, in memory order):",
          "| n | static ns/elem | Echolog.so ns/elem | Echolog.so / static |", rows)

    rows = []
    for op in ("queue_cycle", "insert_remove", "splice"):
        own, raw, std = (times.get(f"links/{op}/{impl}") for impl in ("list", "raw", "std_list"))
        if own is None:
            continue
        rows.append(f"| {op} | {own * 1e9:.2f} | {show(raw and raw * 1e9)} | {show(std and std * 1e9)} | {show(ratio(times, f'links/{op}/list', f'links/{op}/raw'))} | {show(ratio(times, f'links/{op}/list', f'links/{op}/std_list'))} |")

    table(out, None, "| Operation | list ns | out-of-line writes ns | std::list ns | list / writes | list / std::list |", rows)

    rows = []
    for name, label in (("hook/distinct/plugin", "distinct lines, plugin"), ("hook/distinct/by_hand", "distinct lines, calls written out")):
        if name in times:
            rows.append(f"| {label} | {times[name] / 1000 * 1e9:.1f} |")
    for n in (100, 1000, 10000, 100000, 1000000):
        if f"hook/repeated/{n}" in times:
            rows.append(f"| repeated line, {n} entries | {times[f'hook/repeated/{n}'] * 1e9:.1f} |")
    table(out, None, "| Hook | ns per line |", rows)

    readers = (("getline", "stdio getline (reads ahead)"), ("peek", "kivsh's reader: tee(2), then consumed"),
               ("peek_released_each_line", "kivsh's reader, released after every line"), ("bytewise", "a byte at a time"))
    for n in sizes_of(times, "script/pipe/"):
        table(out, None, f"| Script lines from a pipe, {n} lines | ns per line |",
              [f"| {label} | {times[f'script/pipe/{name}/{n}'] / n * 1e9:.1f} |"
               for name, label in readers if f"script/pipe/{name}/{n}" in times])

    loads = [(f"history/load/{way}/{n}", label.format(n=n)) for way, label in
             (("kivsh", "kivsh, a file of {n} lines (reads back the newest 10000)"),
              ("read_history", "the history library's read_history, a file of {n} lines, kept to 10000"))
             for n in sizes_of(times, f"history/load/{way}/")]
    table(out, None, "| Loading the history file | ms |",
          [f"| {label} | {times[name] * 1e3:.2f} |" for name, label in loads])

    table(out, None, "| Parse of a typical line | bytes | ns per line | ns per byte |",
          [f"| {name.split('/', 1)[1]} | {length:.0f} | {times[name] * 1e9:.0f} | {times[name] * 1e9 / length:.2f} |"
           for name, length in line_lengths(runs).items() if name in times])

    table(out, None, "| Expansion and variables | ns per call |",
          [f"| {name} | {times[name] * 1e9:.0f} |" for name in sorted(times) if name.startswith(("expand/", "vars/"))])
    print("\n".join(out))

    if args.plot:
        with open(args.plot, "w") as f:
            for kind in INPUTS:
                for layout in ("memory", "scattered"):
                    for sorter in PLOTTED:
                        f.write(f"# {kind} {layout} {sorter}\n")
                        for n in SIZES:
                            t = times.get(sort_name(kind, layout, sorter, n))
                            if t is not None:
                                f.write(f"{n}\t{t / n * 1e9:.3f}\n")
                        f.write("\n\n")

    failed = {run["name"]: run.get("error_message", "") for run in runs if run.get("error_occurred")}
    for name, message in failed.items():
        print(f"report.py: {name} failed: {message}", file=sys.stderr)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
