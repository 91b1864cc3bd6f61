#!/usr/bin/env python3
"""Checks the micro benchmarks' JSON output (--benchmark_out) against the
targets: request head parse, route lookup and page render."""

import json
import re
import sys

# (what, benchmark name pattern, limit in nanoseconds)
TARGETS = [
    ("request head parse", r"^BM_Parse(AndFill)?BrowserGet$", 300),
    ("route lookup", r"^BM_RouteLookup/", 30),
    ("page render of views/index.tpl", r"^BM_RenderIndexPage$", 2000),
    ("error page", r"^BM_(BuildErrorPage|AnswerNotFound)$", None),
]

SCALE = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def main() -> int:
    # With repetitions, the median of each benchmark; else its single run.
    timings = {}
    for path in sys.argv[1:]:
        with open(path) as out:
            for bench in json.load(out)["benchmarks"]:
                if "error_occurred" in bench:
                    continue
                # CPU time: on a shared machine the wall clock also counts
                # the time other processes held the core.
                ns = bench["cpu_time"] * SCALE[bench["time_unit"]]
                if bench.get("run_type") == "aggregate":
                    if bench.get("aggregate_name") == "median":
                        timings[bench["run_name"]] = ns
                else:
                    timings.setdefault(bench["name"], ns)
    print("\n== micro targets")
    for what, pattern, limit in TARGETS:
        matched = {name: ns for name, ns in timings.items() if re.search(pattern, name)}
        if not matched:
            print(f"  {what}: no benchmark ran ({pattern})")
        for name, ns in matched.items():
            if limit is None:
                print(f"  {what:<32} {name:<36} {ns:9.1f} ns")
            else:
                verdict = "met" if ns < limit else "NOT MET"
                print(f"  {what:<32} {name:<36} {ns:9.1f} ns  < {limit} ns: {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
