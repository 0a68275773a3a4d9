#!/usr/bin/env python3
"""Two builds of lumatic, run in turns: start to the first request, and CPU
per exchange with the console shown and hidden.

On a shared or virtual machine these figures drift from one minute to the
next by more than most changes move them. Runs of the two builds taken in
turns drift together, so the difference between them is what the change did.

    python3 bench/compare.py BUILD_BEFORE BUILD_AFTER [--starts 20] [--cpu-runs 6]

Each build folder needs src/lumatic, src/virtual-board and bench/bench_floor
(scripts/bench builds them); the board profiles and DDBconfig.xml come from
--source, this checkout by default.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402


def summary(values):
    if len(values) < 2:
        return "%.1f" % values[0]
    q = statistics.quantiles(values, n=4)
    return "%.1f (quartiles %.1f-%.1f)" % (statistics.median(values), q[0], q[2])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--source", default=os.path.dirname(here))
    parser.add_argument("--starts", type=int, default=20, help="starts of each build (0: none)")
    parser.add_argument("--cpu-runs", type=int, default=6, help="polling runs of each build and mode (0: none)")
    parser.add_argument("--seconds", type=float, default=4.0, help="polling measured per CPU run")
    args = parser.parse_args()

    envs = {"before": bench.Env(os.path.abspath(args.before), os.path.abspath(args.source)),
            "after": bench.Env(os.path.abspath(args.after), os.path.abspath(args.source))}
    for env in envs.values():
        for path in (env.program("lumatic"), env.program("virtual-board"), env.bench("bench_floor")):
            if not os.access(path, os.X_OK):
                sys.exit("compare: %s is not built" % path)

    def in_turns(i):
        # Which build goes first changes every time, so that neither always
        # runs right after the other.
        return ("before", "after") if i % 2 == 0 else ("after", "before")

    rows = []
    if args.starts > 0:
        starts = {"before": [], "after": []}
        window = []
        for i in range(args.starts):
            print("start %d of %d ..." % (i + 1, args.starts), file=sys.stderr, flush=True)
            for name in in_turns(i):
                starts[name].append(bench.run_start(envs[name]))
            window.append(bench.run_window(envs["before"], 0.1)["start_ms"])
        floor = statistics.median(window)
        rows.append(("start to first J0702, ms", summary(starts["before"]), summary(starts["after"]),
                     statistics.median(starts["after"]) / statistics.median(starts["before"])))
        rows.append(("  the same over the empty window's %.1f ms" % floor,
                     "%.2fx" % (statistics.median(starts["before"]) / floor),
                     "%.2fx" % (statistics.median(starts["after"]) / floor), None))
    if args.cpu_runs > 0:
        for console, label in ((True, "CPU per exchange, us"), (False, "same, console hidden")):
            cpu = {"before": [], "after": []}
            for i in range(args.cpu_runs):
                print("%s: run %d of %d ..." % (label, i + 1, args.cpu_runs), file=sys.stderr, flush=True)
                for name in in_turns(i):
                    cpu[name].append(bench.run_program(envs[name], args.seconds, console=console)["cpu_per_exchange_us"])
            rows.append((label, summary(cpu["before"]), summary(cpu["after"]),
                         statistics.median(cpu["after"]) / statistics.median(cpu["before"])))

    print()
    print("before: %s\nafter:  %s\nmedians of runs taken in turns" % (envs["before"].build, envs["after"].build))
    table = [("measure", "before", "after", "after / before")]
    table += [(m, b, a, "" if r is None else "%.2f" % r) for m, b, a, r in rows]
    widths = [max(len(r[i]) for r in table) for i in range(4)]
    for r in table:
        print("  ".join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip())


if __name__ == "__main__":
    main()
