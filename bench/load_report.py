#!/usr/bin/env python3
"""Turns the rows that bench/run.sh records into the load report: per
scenario each server's requests per second, p50 and p99 latency and server
CPU time per request, the ratios of larch to each peer (nginx, h2o), the
geometric means of the throughput ratios, the memory figures and the
targets; optionally the same as Markdown and the ratios as an SVG chart.

  load_report.py --line                  one recorded row on stdin -> one progress line
  load_report.py RESULTS.tsv MEMORY.tsv [SESSIONS.tsv] [--markdown REPORT.md] [--svg CHART.svg]
                [--title TEXT]
"""

import html
import math
import os
import statistics
import sys
from dataclasses import dataclass

SATURATED = 0.90  # busy share of the wrk cores above which the generator may be the limit
GROWTH_LIMIT_KIB = 1024
IDLE_CONNECTION_LIMIT = 1024  # bytes per idle keep-alive connection
CLOSED_RSS_SLACK = 0.10  # RSS once the idle connections closed, over the figure before them
PEER_ORDER = ("nginx", "h2o")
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
    who = run.server if run.server in ("larch", *PEER_ORDER) else f"{run.server} ({run.name})"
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


def peers_of(runs: list[Run]) -> list[str]:
    present = {run.server for run in runs} - {"larch"}
    return [peer for peer in PEER_ORDER if peer in present] + sorted(present - set(PEER_ORDER))


@dataclass
class Scenario:
    name: str
    scenario: str
    mode: str
    connections: int
    figures: dict[str, Figures]
    counted: bool  # enters the means and the targets

    def ratio(self, peer: str, what: str) -> float:
        larch, other = self.figures["larch"], self.figures[peer]
        return getattr(larch, what) / getattr(other, what)


def collect(runs: list[Run]) -> list[Scenario]:
    scenarios = []
    for name, scenario in dict.fromkeys((run.name, run.scenario) for run in runs):
        chosen = [run for run in runs if run.scenario == scenario]
        by_server = {server: figures([run for run in chosen if run.server == server])
                     for server in dict.fromkeys(run.server for run in chosen)}
        counted = not (name == "static" and not all(run.static_served for run in chosen))
        scenarios.append(Scenario(name, scenario, chosen[0].mode, chosen[0].connections,
                                  by_server, counted))
    return scenarios


def print_load(runs: list[Run], scenarios: list[Scenario], peers: list[str]) -> None:
    print("== load results (mean over rounds; ratio = larch / peer)")
    print(f"  {'scenario':<36} {'server':<12} {'req/s':>10} {'spread':>7} {'p50':>9} {'p99':>9}"
          f" {'CPU µs/req':>10} {'B/answer':>9}")
    for entry in scenarios:
        chosen = [run for run in runs if run.scenario == entry.scenario]
        first = True
        for label in ["larch", *peers]:
            f = entry.figures.get(label)
            if f is None:
                continue
            print(f"  {entry.scenario if first else '':<36} {label:<12} {f.rps:>10,.0f}"
                  f" {f.rps_spread:>7.1%} {latency(f.p50_us):>9} {latency(f.p99_us):>9}"
                  f" {f.cpu_us:>10.2f} {f.bytes_per_answer:>9.0f}")
            first = False
        for peer in peers:
            if peer not in entry.figures:
                continue
            print(f"  {'':<36} {'/ ' + peer:<12} {entry.ratio(peer, 'rps'):>10.2f} {'':>7}"
                  f" {entry.ratio(peer, 'p50_us'):>9.2f} {entry.ratio(peer, 'p99_us'):>9.2f}"
                  f" {entry.ratio(peer, 'cpu_us'):>10.2f}")
        for note in scenario_notes(entry, chosen):
            print(f"  {'':<36} note: {note}")


def scenario_notes(entry: Scenario, chosen: list[Run]) -> list[str]:
    notes = []
    if not entry.counted:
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
    if entry.name != "404" and any(run.non2xx for run in chosen):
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
    return notes


def geometric_mean(values: list[float]) -> float:
    return math.exp(statistics.mean(math.log(v) for v in values)) if values else float("nan")


def means(scenarios: list[Scenario], peers: list[str]) -> dict[str, float]:
    return {peer: geometric_mean([entry.ratio(peer, "rps") for entry in scenarios
                                  if entry.counted and peer in entry.figures]) for peer in peers}


def load_targets(scenarios: list[Scenario], peers: list[str]) -> list[tuple[str, bool]]:
    """The throughput and latency targets, each as (text, met)."""
    targets = []

    def throughput(entry: Scenario, peer: str, least: float) -> None:
        if peer in entry.figures:
            ratio = entry.ratio(peer, "rps")
            targets.append((f"{entry.scenario}: larch / {peer} {ratio:.2f} >= {least:.2f}",
                            ratio >= least))

    for entry in (e for e in scenarios if e.counted):
        if entry.name == "page":
            throughput(entry, "nginx", 1.15 if entry.mode == "keep-alive" else 1.0)
            if entry.mode == "keep-alive":
                throughput(entry, "h2o", 1.0)
        elif entry.name == "static":
            throughput(entry, "nginx", 1.0)
        elif entry.name == "404":
            throughput(entry, "nginx", 1.1)
        if "nginx" in entry.figures and entry.name in ("page", "static", "404"):
            p99 = entry.ratio("nginx", "p99_us")
            if entry.mode == "close":
                targets.append((f"{entry.scenario}: p99 larch / nginx {p99:.2f} <= 1.50",
                                p99 <= 1.5))
            elif entry.connections == 256:
                targets.append((f"{entry.scenario}: p99 larch / nginx {p99:.2f} <= 1.00",
                                p99 <= 1.0))
    for peer, least in (("nginx", 1.1), ("h2o", 1.0)):
        mean = means(scenarios, peers).get(peer)
        if mean is not None and not math.isnan(mean):
            targets.append((f"geometric mean larch / {peer} {mean:.2f} >= {least:.2f}",
                            mean >= least))
    return targets


def read_memory(path: str) -> dict[tuple[str, str], list[int]]:
    rows = {}
    with open(path) as memory:
        for line in memory:
            server, kind, *numbers = line.split()
            rows[(server, kind)] = list(map(int, numbers))
    return rows


def memory_targets(rows: dict[tuple[str, str], list[int]], idle_connections: int | None
                   ) -> list[tuple[str, bool]]:
    targets = []
    idle = rows.get(("larch", "idle"))
    if idle and idle_connections:
        per_connection = (idle[2] - idle[0]) * 1024 / idle_connections
        targets.append((f"larch per idle keep-alive connection {per_connection:.0f} B"
                        f" <= {IDLE_CONNECTION_LIMIT} B", per_connection <= IDLE_CONNECTION_LIMIT))
    if idle and len(idle) >= 6:
        before, closed = idle[0], idle[4]
        targets.append((f"larch RSS once the idle connections closed {closed} KiB, before them"
                        f" {before} KiB ({closed / before - 1:+.1%}) within"
                        f" {CLOSED_RSS_SLACK:.0%}", closed <= before * (1 + CLOSED_RSS_SLACK)))
    if ("larch", "growth") in rows:
        small, _, large, _ = rows[("larch", "growth")]
        growth = large - small
        targets.append((f"larch RSS growth from 10,000 requests on {growth:+d} KiB"
                        f" <= {GROWTH_LIMIT_KIB} KiB", growth <= GROWTH_LIMIT_KIB))
    return targets


def print_memory(rows: dict[tuple[str, str], list[int]]) -> None:
    print("\n== memory (KiB)")
    for (server, kind), numbers in rows.items():
        if kind == "idle":
            closed = f"   closed: RSS {numbers[4]:>7}" if len(numbers) >= 6 else ""
            print(f"  {server:<6} idle     before: RSS {numbers[0]:>7}   with them: RSS"
                  f" {numbers[2]:>7}{closed}")
        else:
            print(f"  {server:<6} growth   early:  RSS {numbers[0]:>7}   late:      RSS"
                  f" {numbers[2]:>7}")


def print_sessions(path: str) -> list[tuple[str, bool]]:
    """The sessions' runs against larch without sessions; returns the targets."""
    with open(path) as lines:
        runs = [parse_run(line) for line in lines if line.strip()]
    if not runs:
        return []
    base = figures([run for run in runs if run.server == "larch"])
    print("\n== sessions: GET / with 256 keep-alive connections (ratio = with sessions / without)")
    print(f"  {'store':<14} {'clients':<46} {'req/s':>10} {'p99':>9} {'CPU µs/req':>10} {'ratio':>6}")
    print(f"  {'none':<14} {'':<46} {base.rps:>10,.0f} {latency(base.p99_us):>9} {base.cpu_us:>10.2f}")
    targets = []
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
                targets.append((f"sessions, {server.removeprefix('larch-')} store, returning"
                                f" clients: throughput ratio {ratio:.2f} >= {target}",
                                ratio >= target))
    return targets


def markdown(scenarios: list[Scenario], peers: list[str], rows: dict, targets: list) -> str:
    servers = ["larch", *peers]
    lines = ["# larch load report", "",
             "Means over the rounds; ratios are larch / peer (above 1: larch is faster).", "",
             "| scenario | " + " | ".join(f"{s} req/s" for s in servers) + " | "
             + " | ".join(f"/ {p}" for p in peers) + " | "
             + " | ".join(f"p99 {s}" for s in servers) + " |",
             "|---" * (2 * len(servers) + len(peers) + 1) + "|"]
    for entry in scenarios:
        cells = [entry.scenario + ("" if entry.counted else " (not counted)")]
        cells += [f"{entry.figures[s].rps:,.0f}" if s in entry.figures else "" for s in servers]
        cells += [f"{entry.ratio(p, 'rps'):.2f}" if p in entry.figures else "" for p in peers]
        cells += [latency(entry.figures[s].p99_us) if s in entry.figures else "" for s in servers]
        lines.append("| " + " | ".join(cells) + " |")
    lines += ["", "Geometric means of the throughput ratios: " + ", ".join(
        f"larch / {peer} {mean:.2f}" for peer, mean in means(scenarios, peers).items()) + ".", ""]
    lines += ["## Memory (KiB)", "", "| server | before idle | with idle | once closed |"
              " early | late |", "|---|---|---|---|---|---|"]
    for server in servers:
        idle = rows.get((server, "idle"), [])
        growth = rows.get((server, "growth"), [])
        cell = lambda values, i: str(values[i]) if len(values) > i else ""
        lines.append(f"| {server} | {cell(idle, 0)} | {cell(idle, 2)} | {cell(idle, 4)} |"
                     f" {cell(growth, 0)} | {cell(growth, 2)} |")
    lines += ["", "## Targets", ""]
    lines += [f"- {'met' if met else '**not met**'}: {text}" for text, met in targets]
    lines += ["", "![ratios per scenario](bench.svg)", ""]
    return "\n".join(lines)


def svg_chart(scenarios: list[Scenario], peers: list[str], title: str) -> str:
    """Bars of the throughput ratio to each peer per scenario, with the line of 1.0."""
    counted = [entry for entry in scenarios if entry.counted]
    colours = {"nginx": "#2f7d32", "h2o": "#1f5fa8"}
    bar, gap, left, top, height = 20, 28, 60, 40, 240
    # Room on the right for the last scenario's slanted label.
    width = left + len(counted) * (len(peers) * bar + gap) + 180
    highest = max([1.2] + [entry.ratio(p, "rps") for entry in counted for p in peers
                           if p in entry.figures])
    scale = height / (highest * 1.1)
    y = lambda value: top + height - value * scale
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{top + height + 150}"'
             f' font-family="sans-serif" font-size="11">',
             f'<text x="{left}" y="20" font-size="14">{html.escape(title)}</text>']
    for value in (0.5, 1.0, 1.5, 2.0):
        if value <= highest * 1.1:
            parts.append(f'<line x1="{left}" x2="{width - 10}" y1="{y(value):.1f}"'
                         f' y2="{y(value):.1f}" stroke="{"#000" if value == 1.0 else "#ccc"}"/>')
            parts.append(f'<text x="{left - 8}" y="{y(value) + 4:.1f}" text-anchor="end">'
                         f'{value:.1f}</text>')
    for index, entry in enumerate(counted):
        x0 = left + gap / 2 + index * (len(peers) * bar + gap)
        for offset, peer in enumerate(peers):
            if peer not in entry.figures:
                continue
            ratio = entry.ratio(peer, "rps")
            x = x0 + offset * bar
            parts.append(f'<rect x="{x:.1f}" y="{y(ratio):.1f}" width="{bar - 2}"'
                         f' height="{ratio * scale:.1f}" fill="{colours.get(peer, "#888")}">'
                         f'<title>{entry.scenario} / {peer}: {ratio:.2f}</title></rect>')
            parts.append(f'<text x="{x + bar / 2 - 1:.1f}" y="{y(ratio) - 3:.1f}"'
                         f' text-anchor="middle" font-size="9">{ratio:.2f}</text>')
        label_x = x0 + len(peers) * bar / 2
        parts.append(f'<text transform="translate({label_x:.1f},{top + height + 12})'
                     f' rotate(35)">{entry.scenario}</text>')
    for offset, peer in enumerate(peers):
        lx = left + offset * 90
        parts.append(f'<rect x="{lx}" y="26" width="10" height="10"'
                     f' fill="{colours.get(peer, "#888")}"/>')
        parts.append(f'<text x="{lx + 14}" y="35">larch / {peer}</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main() -> int:
    if sys.argv[1:] == ["--line"]:
        print(progress_line(parse_run(sys.stdin.readline())), flush=True)
        return 0
    results, memory, *rest = sys.argv[1:]
    sessions = rest.pop(0) if rest and not rest[0].startswith("--") else None
    outputs = dict(zip(rest[::2], rest[1::2]))
    with open(results) as lines:
        runs = [parse_run(line) for line in lines if line.strip()]
    peers = peers_of(runs)
    scenarios = collect(runs)
    print_load(runs, scenarios, peers)
    rows = read_memory(memory)
    print_memory(rows)
    idle_connections = int(os.environ["IDLE_CONNECTIONS"]) if "IDLE_CONNECTIONS" in os.environ \
        else None
    targets = load_targets(scenarios, peers) + memory_targets(rows, idle_connections)
    if sessions:
        targets += print_sessions(sessions)
    print("\n== targets")
    for text, met in targets:
        print(f"  {'met    ' if met else 'NOT MET'}  {text}")
    for peer, mean in means(scenarios, peers).items():
        print(f"\ngeometric mean of the throughput ratios larch / {peer}: {mean:.2f}")
    if "--markdown" in outputs:
        with open(outputs["--markdown"], "w") as out:
            out.write(markdown(scenarios, peers, rows, targets))
    if "--svg" in outputs:
        with open(outputs["--svg"], "w") as out:
            out.write(svg_chart(scenarios, peers,
                                outputs.get("--title", "Throughput, larch / peer")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
