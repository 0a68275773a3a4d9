#!/usr/bin/python3
"""The program against its floors, every row side by side in one run.

Run through scripts/bench (it builds what this needs in Release first):

    scripts/bench [--rounds N] [--seconds S] [--memory-seconds S] [--quick]

Each measurement starts its own virtual board (reply delay 0, with a trace)
and its own program in a temporary folder with a settings store of its own.
The program runs as it ships (lumatic -d, offscreen, the largest sample
model); the floors are bare programs on the same board. Runs of the program
and of its floor alternate, round after round; the figures are medians over
the rounds (pacing errors are pooled over them). Absolute figures on a shared
machine are noise: read the ratios.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LARGEST_MODEL = "0A1B"  # LDD-1500 TEC, 22 registers
REGISTERS = 22


def monotonic_ns():
    return time.monotonic_ns()


def read_trace(path):
    """Requests as the board received them: (monotonic seconds, text)."""
    entries = []
    try:
        with open(path, "rb") as f:
            for line in f.read().split(b"\n"):
                stamp, _, text = line.partition(b" ")
                if text:
                    entries.append((float(stamp), text.decode("latin-1")))
    except FileNotFoundError:
        pass
    return entries


def cpu_ns(pid):
    """CPU time of every thread of a process, from the scheduler (ns)."""
    total = 0
    for stat in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return total


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.02)


def end(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Board:
    """virtual-board on a fresh pseudo-terminal, reachable at self.link."""

    def __init__(self, env, folder, extra=()):
        self.link = os.path.join(folder, "tty")
        self.trace = os.path.join(folder, "trace.txt")
        self.process = subprocess.Popen(
            [env.program("virtual-board"), "--link", self.link, "--trace", self.trace, "--delay", "0",
             "--profiles-dir", os.path.join(env.source, "profiles")] + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder)
        first = self.process.stdout.readline()
        if not first.startswith(b"/dev/"):
            raise RuntimeError("virtual-board printed no pseudo-terminal")

    def requests(self):
        return read_trace(self.trace)

    def stop(self):
        end(self.process)


class Env:
    def __init__(self, build, source):
        self.build = build
        self.source = source

    def program(self, name):
        return os.path.join(self.build, "src", name)

    def bench(self, name):
        return os.path.join(self.build, "bench", name)


def panel_folder(env, folder, link, pause_ms):
    work = os.path.join(folder, "work")
    config = os.path.join(folder, "config", "OstrelElectronics")
    for d in (work, config, os.path.join(folder, "home"), os.path.join(folder, "runtime")):
        os.makedirs(d, exist_ok=True)
    os.chmod(os.path.join(folder, "runtime"), 0o700)
    with open(os.path.join(env.source, "DDBconfig.xml"), encoding="utf-8") as f:
        xml = f.read()
    # The pause under test, also where the model's own range would not allow it.
    xml = re.sub(r'minCommandDelayMs="\d+"', 'minCommandDelayMs="0"', xml)
    with open(os.path.join(work, "DDBconfig.xml"), "w", encoding="utf-8") as f:
        f.write(xml)
    with open(os.path.join(config, "Lumatic.conf"), "w") as f:
        f.write("[userSettings]\ncomPort\\port=%s\ncomPort\\autoConnect=true\ncomPort\\commandsDelay=%d\n"
                % (link, pause_ms))
    environment = dict(os.environ)
    environment.update(XDG_CONFIG_HOME=os.path.join(folder, "config"), HOME=os.path.join(folder, "home"),
                       XDG_RUNTIME_DIR=os.path.join(folder, "runtime"), QT_QPA_PLATFORM="offscreen")
    return work, environment


def run_program(env, seconds, pause_ms=0, console=True, memory_samples=None):
    """lumatic polling the board: its requests, CPU and memory over seconds
    of polling after the first pass and a second of warm-up."""
    with tempfile.TemporaryDirectory(prefix="lumatic-bench.") as folder:
        board = Board(env, folder)
        try:
            work, environment = panel_folder(env, folder, board.link, pause_ms)
            panel = subprocess.Popen([env.program("lumatic")] + (["-d"] if console else []), cwd=work,
                                     env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                skip = 1 + REGISTERS
                wait_for(lambda: len(board.requests()) > skip, 60, "the first pass")
                first = board.requests()[0]
                if first[1] != "J0702":
                    raise RuntimeError("the first request was " + first[1])
                polling_from = time.monotonic()
                time.sleep(1.0)
                t0, c0 = time.monotonic(), cpu_ns(panel.pid)
                if memory_samples is not None:
                    step = 10.0
                    while time.monotonic() - t0 < seconds:
                        time.sleep(min(step, seconds - (time.monotonic() - t0)))
                        memory_samples.append((time.monotonic() - t0, status_kb(panel.pid, "VmRSS")))
                else:
                    time.sleep(seconds)
                t1, c1 = time.monotonic(), cpu_ns(panel.pid)
                peak = status_kb(panel.pid, "VmHWM")
                polled = t1 - polling_from
                if panel.poll() is not None:
                    raise RuntimeError("lumatic ended")
            finally:
                end(panel)
            window = [(t, r) for t, r in board.requests() if t0 < t <= t1]
            if any(r == "J0702" for t, r in window):
                raise RuntimeError("the board was identified again while measured")
            return {
                "exchanges": len(window),
                "rate": len(window) / (t1 - t0),
                "cpu_per_exchange_us": (c1 - c0) / 1e3 / max(1, len(window)),
                "cpu_share": (c1 - c0) / 1e9 / (t1 - t0),
                "intervals_ms": [(b[0] - a[0]) * 1e3 for a, b in zip(window, window[1:])],
                "peak_kb": peak,
                "polled_s": polled,
            }
        finally:
            board.stop()


def run_start(env):
    """lumatic -d from its start to the board receiving the first request."""
    with tempfile.TemporaryDirectory(prefix="lumatic-bench.") as folder:
        board = Board(env, folder)
        try:
            work, environment = panel_folder(env, folder, board.link, 0)
            spawned = monotonic_ns()
            panel = subprocess.Popen([env.program("lumatic"), "-d"], cwd=work, env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: len(board.requests()) > 0, 60, "the first request")
            finally:
                end(panel)
            first = board.requests()[0]
            if first[1] != "J0702":
                raise RuntimeError("the first request was " + first[1])
            return (first[0] * 1e9 - spawned) / 1e6
        finally:
            board.stop()


def run_pingpong(env, seconds, pause_ms=0, timer="qt"):
    with tempfile.TemporaryDirectory(prefix="lumatic-bench.") as folder:
        board = Board(env, folder)
        try:
            out = subprocess.run([env.bench("bench_floor"), "pingpong", board.link, str(seconds), str(pause_ms), timer],
                                 capture_output=True, text=True, timeout=seconds + 60)
            values = dict(kv.split("=") for kv in out.stdout.split())
            exchanges = int(values["exchanges"])
            # The same window of the trace: the last exchanges it counted.
            trace = board.requests()[-(exchanges + 1):]
            return {
                "exchanges": exchanges,
                "rate": exchanges / float(values["seconds"]),
                "cpu_per_exchange_us": float(values["cpu_seconds"]) * 1e6 / max(1, exchanges),
                "intervals_ms": [(b[0] - a[0]) * 1e3 for a, b in zip(trace, trace[1:])],
            }
        finally:
            board.stop()


def run_pyserial(env, seconds):
    with tempfile.TemporaryDirectory(prefix="lumatic-bench.") as folder:
        board = Board(env, folder)
        try:
            out = subprocess.run(["/usr/bin/python3", os.path.join(env.source, "bench", "pyserial_loop.py"),
                                  board.link, str(seconds)], capture_output=True, text=True, timeout=seconds + 60)
            if out.returncode != 0:
                raise RuntimeError("pyserial_loop: " + out.stderr.strip())
            values = dict(kv.split("=") for kv in out.stdout.split())
            exchanges = int(values["exchanges"])
            return {"rate": exchanges / float(values["seconds"]),
                    "cpu_per_exchange_us": float(values["cpu_seconds"]) * 1e6 / max(1, exchanges)}
        finally:
            board.stop()


def run_window(env, seconds):
    """The empty QMainWindow: start to first paint, and its peak memory."""
    with tempfile.TemporaryDirectory(prefix="lumatic-bench.") as folder:
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder, HOME=folder)
        spawned = monotonic_ns()
        process = subprocess.Popen([env.bench("bench_floor"), "window"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=environment, cwd=folder)
        try:
            line = process.stdout.readline().decode()
            painted = int(line.strip().split("=")[1])
            time.sleep(seconds)
            return {"start_ms": (painted - spawned) / 1e6, "peak_kb": status_kb(process.pid, "VmHWM")}
        finally:
            end(process)


def errors(intervals, pause_ms):
    return [i - pause_ms for i in intervals]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def median_of(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build-release"))
    parser.add_argument("--source", default=os.path.dirname(here))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5.0, help="polling measured per run")
    parser.add_argument("--pacing-seconds", type=float, default=10.0)
    parser.add_argument("--memory-seconds", type=float, default=180.0)
    parser.add_argument("--console-lines", type=int, default=100000)
    parser.add_argument("--starts", type=int, default=7,
                        help="starts of the program and of the empty window per round")
    parser.add_argument("--quick", action="store_true", help="one round, 30 s of the long memory run")
    parser.add_argument("--rows", default="all",
                        help="comma-separated: rate,cpu,pacing,start,memory,description,console,longmemory")
    args = parser.parse_args()
    if args.quick:
        args.rounds, args.memory_seconds = 1, 30.0
    rows = set(args.rows.split(",")) if args.rows != "all" else {
        "rate", "cpu", "pacing", "start", "memory", "description", "console", "longmemory"}
    env = Env(os.path.abspath(args.build), os.path.abspath(args.source))
    for name in ("lumatic", "virtual-board"):
        if not os.access(env.program(name), os.X_OK):
            sys.exit("bench: %s not built in %s" % (name, env.build))

    program, hidden, peer, floor = [], [], [], []
    paced = {50: [], 150: []}
    paced_floor = {50: [], 150: []}
    windows = []
    starts, window_starts = [], []
    s = args.seconds
    for round_ in range(args.rounds):
        print("round %d of %d ..." % (round_ + 1, args.rounds), file=sys.stderr, flush=True)
        if rows & {"rate", "cpu", "start", "memory"}:
            program.append(run_program(env, s))
        if "rate" in rows:
            peer.append(run_pyserial(env, s))
        if "cpu" in rows:
            floor.append(run_pingpong(env, s))
            hidden.append(run_program(env, s, console=False))
        if "memory" in rows:
            windows.append(run_window(env, s))
        if "start" in rows:
            # A start is over in tens of milliseconds, where one slow start
            # moves a median of three: several of each, taken in turns.
            for _ in range(args.starts):
                starts.append(run_start(env))
                window_starts.append(run_window(env, 0.1)["start_ms"])
        if "pacing" in rows:
            for pause in (50, 150):
                paced[pause].append(run_program(env, args.pacing_seconds, pause_ms=pause))
                paced_floor[pause].append(run_pingpong(env, args.pacing_seconds, pause_ms=pause))

    table = []

    def row(measure, prog, fl, ratio, goal):
        table.append((measure, prog, fl, ratio, goal))

    if "rate" in rows:
        p, q = median_of(program, "rate"), median_of(peer, "rate")
        row("exchanges per second", "%.0f/s" % p, "pyserial loop: %.0f/s" % q, "%.2fx" % (p / q), ">= 1.0x")
    if "cpu" in rows:
        p, f = median_of(program, "cpu_per_exchange_us"), median_of(floor, "cpu_per_exchange_us")
        share = median_of(program, "cpu_share")
        row("CPU per exchange", "%.1f us (%.0f%% of a core)" % (p, share * 100),
            "bare QSerialPort ping-pong: %.1f us" % f, "%.1fx" % (p / f), "<= 2x")
        h = median_of(hidden, "cpu_per_exchange_us")
        row("same, console hidden", "%.1f us (%.0f%% of a core)" % (h, median_of(hidden, "cpu_share") * 100),
            "%.1f us" % f, "%.1fx" % (h / f), "<= 1.5x")
    if "pacing" in rows:
        prog_cells, floor_cells, ratios = [], [], []
        for pause in (50, 150):
            pe = errors(sum((r["intervals_ms"] for r in paced[pause]), []), pause)
            fe = errors(sum((r["intervals_ms"] for r in paced_floor[pause]), []), pause)
            prog_cells.append((statistics.median(pe), percentile(pe, 99), len(pe)))
            floor_cells.append((statistics.median(fe), percentile(fe, 99), len(fe)))
            ratios.append(statistics.median(pe) / statistics.median(fe) if statistics.median(fe) > 0 else float("inf"))
        row("pacing error, pause 50 / 150 ms",
            "median %.2f / %.2f ms, p99 %.2f / %.2f ms" % (prog_cells[0][0], prog_cells[1][0], prog_cells[0][1],
                                                          prog_cells[1][1]),
            "bare Qt loop, same timer: %.2f / %.2f ms, p99 %.2f / %.2f ms" % (
                floor_cells[0][0], floor_cells[1][0], floor_cells[0][1], floor_cells[1][1]),
            "%.1f / %.1fx" % tuple(ratios), "<= 0.5 ms median, <= 1 ms p99")
        early = [e for pause in (50, 150) for e in errors(sum((r["intervals_ms"] for r in paced[pause]), []), pause)
                 if e < 0]
        if early:
            print("WARNING: %d requests went out before their pause had passed (min %.3f ms)"
                  % (len(early), min(early)), file=sys.stderr)
    if "start" in rows:
        p, f = statistics.median(starts), statistics.median(window_starts)
        row("start to first J0702", "%.0f ms" % p, "empty QMainWindow first paint: %.0f ms" % f,
            "%.1fx" % (p / f), "<= 1.5x")
    if "memory" in rows:
        p, f = median_of(program, "peak_kb") / 1024, median_of(windows, "peak_kb") / 1024
        row("peak memory after %.0f s polling" % median_of(program, "polled_s"), "%.1f MB" % p,
            "empty QMainWindow: %.1f MB" % f, "%.2fx" % (p / f), "<= 1.5x")
    if "description" in rows:
        out = subprocess.run([env.bench("bench_config"), "--generated", "100", "500"], capture_output=True,
                             text=True, timeout=1200)
        m = dict(kv.split("=") for kv in out.stdout.split("result", 1)[1].split()) if "result" in out.stdout else {}
        if m:
            p, f = float(m["description_ms"]), float(m["floor_ms"])
            row("description: last of 100 models x 500 registers", "%.0f ms (first %.0f, middle %.0f)" % (
                p, float(m["first_ms"]), float(m["middle_ms"])), "bare QXmlStreamReader pass: %.0f ms" % f,
                "%.2fx" % (p / f), "<= 1.2x")
        else:
            row("description", "failed: " + out.stderr.strip()[-200:], "", "", "")
    if "console" in rows:
        out = subprocess.run([env.bench("bench_console"), str(args.console_lines)], capture_output=True, text=True,
                             timeout=3600)
        m = dict(kv.split("=") for kv in out.stdout.split("result", 1)[1].split()) if "result" in out.stdout else {}
        if m:
            first, last = float(m["first_us"]), float(m["last_us"])
            row("console at its 1000-line cap, %d lines" % args.console_lines,
                "%.1f us per line first block, %.1f last" % (first, last), "-",
                "%.2fx (last / first)" % (last / first), "flat")
        else:
            row("console at its cap", "failed: " + out.stderr.strip()[-200:], "", "", "")
    if "longmemory" in rows:
        samples = []
        run_program(env, args.memory_seconds, memory_samples=samples)
        mb = [kb / 1024 for _, kb in samples]
        row("memory over %.0f s of polling" % args.memory_seconds,
            "%.1f MB at %.0f s, %.1f MB at %.0f s (max %.1f)" % (mb[0], samples[0][0], mb[-1], samples[-1][0],
                                                                max(mb)),
            "-", "%+.1f MB" % (mb[-1] - mb[0]), "flat")

    print()
    print("%s in %s, %d round(s), medians" % ("lumatic", env.build, args.rounds))
    widths = [max(len(str(r[i])) for r in table + [("measure", "program", "floor or peer", "ratio", "goal")])
              for i in range(5)]
    for r in [("measure", "program", "floor or peer", "ratio", "goal")] + table:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
    if "pacing" in rows:
        print("pacing samples: %s (program), %s (floor), errors = request interval at the board - pause" % (
            " / ".join(str(len(sum((r["intervals_ms"] for r in paced[p]), []))) for p in (50, 150)),
            " / ".join(str(len(sum((r["intervals_ms"] for r in paced_floor[p]), []))) for p in (50, 150))))


if __name__ == "__main__":
    main()
