#!/usr/bin/env python3
"""Turns the rows that bench/run.sh records into the load report: per
scenario each server's requests per second, p50 and p99 latency and server
CPU time per request, the ratios larch / nginx, the geometric mean of the
throughput ratios, the memory figures and the targets.

  load_report.py --line                  one recorded row on stdin -> one progress line
  load_report.py RESULTS.tsv MEMORY.tsv [SESSIONS.tsv]  the whole report
"""

import math
import statistics
import sys
from dataclasses import dataclass

SATURATED = 0.90  # busy share of the wrk cores above which the generator may be the limit
GROWTH_LIMIT_KIB = 1024
# Throughput with each store / without sessions, for returning clients.
SESSION_TARGETS = {"larch-memory": 0.8, "larch-cookie": 0.6}


@dataclass
class Run:
    round: int
    server: str
    name: str
    path: str
    connections: int
    mode: str
    rps: float
    p50_us: float
    p99_us: float
    cpu_us: float
    bytes_per_answer: float
    non2xx: int
    errors: int
    server_busy: float
    load_busy: float
    static_served: bool
    time_wait_client: int  # connections left in TIME_WAIT on wrk's side
    time_wait_server: int

    @property
    def scenario(self) -> str:
        return f"{self.path} {self.mode} {self.connections}"


def busy_share(span: str) -> float:
    before, after = span.split(",")
    busy0, total0 = map(int, before.split(":"))
    busy1, total1 = map(int, after.split(":"))
    return (busy1 - busy0) / max(1, total1 - total0)


def parse_run(line: str) -> Run:
    round_, server, name, path, connections, mode, fields = line.rstrip("\n").split("\t")
    values = dict(item.split("=", 1) for item in fields.split())
    requests = int(values["requests"])
    seconds = int(values["duration_us"]) / 1e6
    cpu_seconds = int(values["ticks"]) / int(values["hz"])
    return Run(int(round_), server, name, path, int(connections), mode,
               rps=requests / seconds,
               p50_us=float(values["p50_us"]), p99_us=float(values["p99_us"]),
               cpu_us=cpu_seconds * 1e6 / max(1, requests),
               bytes_per_answer=int(values["bytes"]) / max(1, requests),
               non2xx=int(values["non2xx"]), errors=int(values["errors"]),
               server_busy=busy_share(values["server_cores"]),
               load_busy=busy_share(values["load_cores"]),
               static_served=values["static_served"] == "1",
               time_wait_client=int(values["tw_client"]),
               time_wait_server=int(values["tw_server"]))


def latency(us: float) -> str:
    return f"{us / 1000:.2f} ms" if us >= 1000 else f"{us:.0f} µs"


def progress_line(run: Run) -> str:
    flags = []
    if run.load_busy > SATURATED:
        flags.append("WRK CORES SATURATED")
    if run.errors:
        flags.append(f"{run.errors} socket errors")
    if run.mode == "close":
        flags.append(f"TIME_WAIT client {run.time_wait_client} server {run.time_wait_server}")
    who = run.server if run.server in ("larch", "nginx") else f"{run.server} ({run.name})"
    return (f"  round {run.round}  {who:<5}  {run.scenario:<36} {run.rps:>10,.0f} req/s"
            f"  p50 {latency(run.p50_us):>8}  p99 {latency(run.p99_us):>8}"
            f"  {run.cpu_us:6.2f} µs CPU/req  cores busy: server {run.server_busy:4.0%}"
            f" wrk {run.load_busy:4.0%}" + ("  " + ", ".join(flags) if flags else ""))


@dataclass
class Figures:
    rps: float
    rps_spread: float  # (max - min) / mean over the rounds
    p50_us: float
    p99_us: float
    cpu_us: float
    bytes_per_answer: float


def figures(runs: list[Run]) -> Figures:
    rps = [run.rps for run in runs]
    mean_rps = statistics.mean(rps)
    return Figures(mean_rps, (max(rps) - min(rps)) / mean_rps,
                   statistics.mean(run.p50_us for run in runs),
                   statistics.mean(run.p99_us for run in runs),
                   statistics.mean(run.cpu_us for run in runs),
                   statistics.mean(run.bytes_per_answer for run in runs))


def print_load(runs: list[Run]) -> dict:
    scenarios = list(dict.fromkeys((run.name, run.scenario) for run in runs))
    ratios = {}
    print("== load results (mean over rounds; ratio = larch / nginx)")
    print(f"  {'scenario':<36} {'server':<6} {'req/s':>10} {'spread':>7} {'p50':>9} {'p99':>9}"
          f" {'CPU µs/req':>10} {'B/answer':>9}")
    for name, scenario in scenarios:
        chosen = [run for run in runs if run.scenario == scenario]
        larch = figures([run for run in chosen if run.server == "larch"])
        nginx = figures([run for run in chosen if run.server == "nginx"])
        for label, f in (("larch", larch), ("nginx", nginx)):
            print(f"  {scenario if label == 'larch' else '':<36} {label:<6} {f.rps:>10,.0f}"
                  f" {f.rps_spread:>7.1%} {latency(f.p50_us):>9} {latency(f.p99_us):>9}"
                  f" {f.cpu_us:>10.2f} {f.bytes_per_answer:>9.0f}")
        ratio = {"rps": larch.rps / nginx.rps, "p50": larch.p50_us / nginx.p50_us,
                 "p99": larch.p99_us / nginx.p99_us, "cpu": larch.cpu_us / nginx.cpu_us}
        print(f"  {'':<36} {'ratio':<6} {ratio['rps']:>10.2f} {'':>7} {ratio['p50']:>9.2f}"
              f" {ratio['p99']:>9.2f} {ratio['cpu']:>10.2f}")
        notes = []
        if name == "static" and not all(run.static_served for run in chosen):
            notes.append("larch answered its 404 page here (static files not served yet):"
                         " left out of the mean and the targets")
        saturated = [run for run in chosen if run.load_busy > SATURATED]
        if saturated:
            worst = max(run.load_busy for run in saturated)
            notes.append(f"wrk's cores {worst:.0%} busy (wrk and whatever else ran there) in"
                         f" {len(saturated)} run(s): the generator may have been the limit")
        errors = sum(run.errors for run in chosen)
        if errors:
            notes.append(f"{errors} socket errors (connect/read/write/timeout)")
        expected_status = "404" if name == "404" else "200"
        if expected_status == "200" and any(run.non2xx for run in chosen):
            notes.append("answers with a status other than 2xx/3xx")
        busy = min(run.server_busy for run in chosen)
        if busy < 0.9:
            notes.append(f"server cores only {busy:.0%} busy in some run")
        # The server should close first after a "Connection: close" answer,
        # leaving TIME_WAIT on its own side.
        late = [run for run in chosen if run.mode == "close" and run.server == "larch"
                and run.time_wait_client > run.time_wait_server]
        if late:
            notes.append(f"TIME_WAIT mostly on wrk's side in {len(late)} larch run(s): wrk closed"
                         " first, larch closes late; wrk's connect() then searches longer")
        for note in notes:
            print(f"  {'':<36} note: {note}")
        ratio["counted"] = not (name == "static" and not all(run.static_served for run in chosen))
        ratios[(name, scenario, chosen[0].mode, chosen[0].connections)] = ratio
    return ratios


def print_memory(path: str) -> list[str]:
    rows = {}
    with open(path) as memory:
        for line in memory:
            server, kind, *numbers = line.split()
            rows[(server, kind)] = list(map(int, numbers))
    verdicts = []
    if ("larch", "idle") in rows and ("nginx", "idle") in rows:
        larch, nginx = rows[("larch", "idle")][2], rows[("nginx", "idle")][2]
        larch_pss, nginx_pss = rows[("larch", "idle")][3], rows[("nginx", "idle")][3]
        verdicts.append(
            f"RSS with the idle connections: larch {larch} KiB <= nginx {nginx} KiB"
            f" (ratio {larch / nginx:.2f}; PSS {larch_pss} vs {nginx_pss})"
            f": {'met' if larch <= nginx else 'NOT MET'}")
    if ("larch", "growth") in rows:
        small, _, large, _ = rows[("larch", "growth")]
        growth = large - small
        verdicts.append(f"larch RSS growth from 10,000 requests on: {growth:+d} KiB"
                        f": {'none beyond caches' if growth <= GROWTH_LIMIT_KIB else 'GROWS'}")
    return verdicts


def print_sessions(path: str) -> list[str]:
    """The sessions' runs against larch without sessions; returns the verdicts."""
    with open(path) as lines:
        runs = [parse_run(line) for line in lines if line.strip()]
    if not runs:
        return []
    base = figures([run for run in runs if run.server == "larch"])
    print("\n== sessions: GET / with 256 keep-alive connections (ratio = with sessions / without)")
    print(f"  {'store':<14} {'clients':<46} {'req/s':>10} {'p99':>9} {'CPU µs/req':>10} {'ratio':>6}")
    print(f"  {'none':<14} {'':<46} {base.rps:>10,.0f} {latency(base.p99_us):>9} {base.cpu_us:>10.2f}")
    verdicts = []
    clients = {"returning": "returning (each request sends a kept cookie)",
               "new": "new (no cookie: a new session on every request)"}
    for server in SESSION_TARGETS:
        for name, label in clients.items():
            chosen = [run for run in runs if run.server == server and run.name == name]
            if not chosen:
                continue
            f = figures(chosen)
            ratio = f.rps / base.rps
            print(f"  {server.removeprefix('larch-'):<14} {label:<46} {f.rps:>10,.0f}"
                  f" {latency(f.p99_us):>9} {f.cpu_us:>10.2f} {ratio:>6.2f}")
            if any(run.non2xx or run.errors for run in chosen):
                print(f"  {'':<14} note: answers other than 2xx/3xx or socket errors")
            if name == "returning":
                target = SESSION_TARGETS[server]
                verdicts.append(f"sessions, {server.removeprefix('larch-')} store, returning clients:"
                                f" throughput ratio {ratio:.2f} >= {target}:"
                                f" {'met' if ratio >= target else 'NOT MET'}")
    return verdicts


def main() -> int:
    if sys.argv[1:] == ["--line"]:
        print(progress_line(parse_run(sys.stdin.readline())), flush=True)
        return 0
    results, memory = sys.argv[1:3]
    with open(results) as lines:
        runs = [parse_run(line) for line in lines if line.strip()]
    ratios = print_load(runs)
    session_verdicts = print_sessions(sys.argv[3]) if len(sys.argv) > 3 else []
    print("\n== targets")
    for (name, scenario, mode, connections), ratio in ratios.items():
        if mode != "keep-alive" or connections != 256 or not ratio["counted"]:
            continue
        print(f"  {scenario:<36} throughput ratio {ratio['rps']:.2f} >= 1.0:"
              f" {'met' if ratio['rps'] >= 1.0 else 'NOT MET'};"
              f"  p99 ratio {ratio['p99']:.2f} <= 1.0: {'met' if ratio['p99'] <= 1.0 else 'NOT MET'}")
    for verdict in print_memory(memory) + session_verdicts:
        print(f"  {verdict}")
    counted = [r["rps"] for r in ratios.values() if r["counted"]]
    if counted:
        mean = math.exp(statistics.mean(math.log(r) for r in counted))
        print(f"\ngeometric mean of the throughput ratios larch / nginx over {len(counted)}"
              f" scenarios: {mean:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
