#!/usr/bin/python3
"""A rack in one process: lumatic --headless with 1, 8, 16 and 32 virtual
boards, publishing to a real mosquitto, against one board alone and against
32 separate single-board processes, every figure side by side in one run.

    python3 bench/bench_rack.py --build build-release --source .
    python3 bench/bench_rack.py --boards 1,8 --pauses 50 --seconds 5   # quicker

Each board is a virtual-board process (reply delay 0) with a request and a
reply trace; the program runs with --port NAME=LINK for each, --mqtt on a
mosquitto of its own on 127.0.0.1, and a subscriber (mosquitto_sub) in a
process of its own takes every message.
For each number of boards and commands pause:

  exchanges/s per board   requests each board received while measured
  CPU per exchange        the program's CPU (every thread, from the
                          scheduler) over the exchanges of all boards
  peak memory             VmHWM of the program; per extra board: its growth
                          from one board, divided by the boards added
  MQTT latency            from the reply that completes a polling pass (its
                          last byte on the wire, from the board's reply
                          trace) to the pass's value at the subscriber
                          (mosquitto_sub's time stamp), median and p99; the values
                          of a pass go out when the pass is complete, so the
                          wait of a value's own reply for the rest of its
                          pass is given apart ("own reply", median)
  lost                    passes the boards' traces show complete beyond
                          the values that reached the subscriber, over the
                          whole run (the broker is up); a value's time stamp
                          is checked against its pass's measured reply
                          ("misfit" when it does not fit)
  dropped                 values the program itself dropped, in all, as
                          its log says at the end (the socket to the broker
                          held 1000 unsent values)

The ratios are against one board in the same run. Then, with the largest
number of boards: the broker killed and started again (it keeps nothing), and
how long until a new subscriber is told every board runs (retained status);
and the same boards as as many single-board processes, their total CPU and
memory (PSS, so that shared libraries count once) against the one process.
The boards' traces and this script run on CLOCK_MONOTONIC; the subscriber's
and the payloads' system-clock times are moved onto it by the offset between
the two clocks at their moment, read every 20 ms. Needs mosquitto and mosquitto-clients (scripts/setup
--bench).
"""
import argparse
import bisect
import datetime
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import Env, cpu_ns, end, panel_folder, read_trace, status_kb, wait_for  # noqa: E402

FIRST_PASS = 23  # J0702 and the 22 registers of the sample LDD-1500 TEC
PASS_START = "J0100"  # the walk's first register, read in every pass
VALUE_TOPIC = "Current"  # set 0300 and measured 0303, read in every pass
MEASURED_REQUEST = "J0303"


def mosquitto():
    for path in (shutil.which("mosquitto"), "/usr/sbin/mosquitto"):
        if path and os.access(path, os.X_OK):
            return path
    raise RuntimeError("mosquitto is missing (apt install mosquitto)")


PROBE_TOPIC = "bench/probe"


def client(name):
    for path in (shutil.which(name), "/usr/bin/" + name):
        if path and os.access(path, os.X_OK):
            return path
    raise RuntimeError("%s is missing (scripts/setup --bench: mosquitto-clients)" % name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * (len(ordered) - 1) + 0.5))]


class ClockOffsets:
    """The system clock against CLOCK_MONOTONIC, read every 20 ms while a run
    lasts: a system time (the subscriber's stamps, the payloads' times) is
    moved onto the monotonic clock with the offset of its moment, so that a
    step or slew of the system clock meanwhile (a virtual machine's time
    sync) does not shift it."""

    def __init__(self):
        self.samples = []  # (system time, system - monotonic)
        self.running = True
        self.sample()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def sample(self):
        mono = time.monotonic()
        wall = time.time()
        self.samples.append((wall, wall - mono))

    def run(self):
        while self.running:
            time.sleep(0.02)
            self.sample()

    def stop(self):
        self.running = False
        self.thread.join()

    def to_monotonic(self, wall):
        i = bisect.bisect_right(self.samples, (wall, float("inf"))) - 1
        return wall - self.samples[max(0, i)][1]


class Broker:
    def __init__(self, folder):
        self.port = free_port()
        self.folder = folder
        self.process = None
        self.start()

    def start(self):
        config = os.path.join(self.folder, "mosquitto.conf")
        with open(config, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n" % self.port)
        self.process = subprocess.Popen([mosquitto(), "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("mosquitto did not listen")
                time.sleep(0.02)

    def kill(self):
        self.process.kill()
        self.process.wait()


class Subscriber:
    """mosquitto_sub in a process of its own (C, so that the subscriber keeps
    up with every board), its lines "<system time> <topic> <payload>" in a
    file; its system-clock times are made monotonic (ClockOffsets)."""

    def __init__(self, port, topic_filter, path, clock):
        self.path = path
        self.clock = clock
        self.out = open(path, "w")
        self.process = subprocess.Popen(
            [client("mosquitto_sub"), "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t", topic_filter, "-t",
             PROBE_TOPIC, "-F", "%U %t %p"], stdout=self.out, stderr=subprocess.DEVNULL)
        # Subscribed once a retained probe comes through.
        subprocess.run([client("mosquitto_pub"), "-h", "127.0.0.1", "-p", str(port), "-r", "-t", PROBE_TOPIC,
                        "-m", "probe"], check=True)
        wait_for(lambda: PROBE_TOPIC in self.text(), 30, "the subscription")

    def text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def messages(self):
        found = []
        for line in self.text().splitlines():
            stamp, _, rest = line.partition(" ")
            topic, _, payload = rest.partition(" ")
            try:
                received = self.clock.to_monotonic(float(stamp))
            except ValueError:
                continue
            if topic != PROBE_TOPIC:
                found.append({"received": received, "topic": topic, "payload": payload})
        return found

    def stop(self):
        end(self.process)
        self.out.close()


class Boards:
    def __init__(self, env, folder, count):
        self.links, self.traces, self.replies, self.processes = [], [], [], []
        for i in range(count):
            link = os.path.join(folder, "tty-b%d" % i)
            trace = os.path.join(folder, "trace-b%d.txt" % i)
            reply = os.path.join(folder, "reply-b%d.txt" % i)
            process = subprocess.Popen(
                [env.program("virtual-board"), "--link", link, "--trace", trace, "--reply-trace", reply,
                 "--delay", "0", "--profiles-dir", os.path.join(env.source, "profiles")],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder)
            if not process.stdout.readline().startswith(b"/dev/"):
                raise RuntimeError("virtual-board printed no pseudo-terminal")
            self.links.append(link)
            self.traces.append(trace)
            self.replies.append(reply)
            self.processes.append(process)

    def requests(self, i):
        return read_trace(self.traces[i])

    def reply_times(self, i):
        return [t for t, _ in read_trace(self.replies[i])]

    def stop(self):
        for process in self.processes:
            end(process)


def start_program(env, folder, ports, pause_ms, broker_port, station):
    # The store's port is the first board's: one --port stores it anyway.
    work, environment = panel_folder(env, folder, ports[0][1], pause_ms)
    arguments = [env.program("lumatic"), "--headless", "--scpi-port", "0", "--station", station,
                 "--mqtt", "127.0.0.1:%d" % broker_port]
    for name, link in ports:
        arguments += ["--port", "%s=%s" % (name, link)]
    return subprocess.Popen(arguments, cwd=work, env=environment, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def passes_of(requests, replies):
    """Each complete pass of a board: (end, measured) with end the time of the
    pass's last reply and measured the time of the reply to J0303 in it."""
    starts = [i for i, (_, text) in enumerate(requests) if text == PASS_START]
    passes = []
    for a, b in zip(starts, starts[1:]):
        if b - 1 >= len(replies):
            break
        measured = [replies[i] for i in range(a, b) if requests[i][1] == MEASURED_REQUEST and i < len(replies)]
        passes.append((replies[b - 1], measured[0] if measured else None))
    return passes


def iso_to_monotonic(text, clock):
    when = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    return clock.to_monotonic(when.timestamp())


def mqtt_figures(boards, names, messages, station, clock, t0, t1, until=None):
    """Latencies (ms) from a pass's last reply and from the value's own reply
    to the subscriber, over passes ending in t0..t1; the passes whose value
    never came; and the values whose time stamp does not fit their pass.

    The program publishes one value of the parameter per complete pass, in
    order, on one connection, and the broker hands them on in order: the
    i-th value at the subscriber is the i-th pass's, unless values were lost.
    Lost values are the passes the board's trace shows complete beyond the
    values received (with until, a broker killed then: among the passes
    complete before it). A value's time stamp (when the program applied the
    measured reply, in whole milliseconds) must fall within the milliseconds
    after that reply: a check that the order was kept."""
    from_pass, from_own, lost, misfits = [], [], 0, 0
    by_board = {name: [] for name in names}
    for message in messages:
        parts = message["topic"].split("/")
        if len(parts) == 5 and parts[1] == station and parts[3] == "value" and parts[4] == VALUE_TOPIC:
            if parts[2] in by_board:
                by_board[parts[2]].append(message)
    for i, name in enumerate(names):
        passes = [p for p in passes_of(boards.requests(i), boards.reply_times(i)) if p[1] is not None]
        values = by_board[name]
        if until is not None:
            passes = [p for p in passes if p[0] < until - 0.2]
            values = [m for m in values if m["received"] < until]
        lost += max(0, len(passes) - len(values))
        for (end_time, own), message in zip(passes, values):
            value_time = iso_to_monotonic(json.loads(message["payload"])["time"], clock)
            if not -0.003 <= value_time - own <= 0.25:
                misfits += 1
            if t0 <= end_time <= t1:
                from_pass.append((message["received"] - end_time) * 1e3)
                from_own.append((message["received"] - own) * 1e3)
    return from_pass, from_own, lost, misfits


def dropped_values(logs):
    """The values the program itself dropped, as its log says when it ends
    ("MQTT: N of M values were dropped")."""
    total = 0
    for name in os.listdir(logs) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), errors="replace") as f:
            for match in re.finditer(r"MQTT: (\d+) of \d+ values were dropped", f.read()):
                total += int(match.group(1))
    return total


def rack_run(env, count, pause_ms, seconds, broker, restart_broker=False):
    """One process on count boards: its figures over seconds of polling."""
    station = "bench"
    names = ["b%d" % i for i in range(count)]
    with tempfile.TemporaryDirectory(prefix="lumatic-rack.") as folder:
        boards = Boards(env, folder, count)
        try:
            return measure_rack(env, boards, names, station, folder, pause_ms, seconds, broker, restart_broker)
        finally:
            boards.stop()


def measure_rack(env, boards, names, station, folder, pause_ms, seconds, broker, restart_broker):
    count = len(names)
    clock = ClockOffsets()
    subscriber = Subscriber(broker.port, "lumatic/%s/#" % station, os.path.join(folder, "sub.txt"), clock)
    program = start_program(env, folder, list(zip(names, boards.links)), pause_ms, broker.port, station)
    try:
        wait_for(lambda: all(len(boards.requests(i)) > FIRST_PASS + 5 for i in range(count)), 120,
                 "every board's first pass")
        time.sleep(1.0)
        t0, c0 = time.monotonic(), cpu_ns(program.pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), cpu_ns(program.pid)
        peak = status_kb(program.pid, "VmHWM")
        pss = pss_kb(program.pid)
        if program.poll() is not None:
            raise RuntimeError("lumatic ended")
        # Values of the last passes measured reach the subscriber.
        time.sleep(1.0)
        restart = broker_restart(env, broker, names, station, folder) if restart_broker else None
    finally:
        end(program)
        subscriber.stop()
        clock.stop()
    dropped = dropped_values(os.path.join(folder, "work", "logs"))
    exchanges = []
    for i in range(count):
        exchanges.append(sum(1 for t, _ in boards.requests(i) if t0 < t <= t1))
    from_pass, from_own, lost, misfits = mqtt_figures(boards, names, subscriber.messages(), station, clock, t0, t1,
                                                      restart["killed"] if restart else None)
    total = sum(exchanges)
    return {
        "boards": count,
        "pause": pause_ms,
        "rate": statistics.mean(exchanges) / (t1 - t0),
        "slowest": min(exchanges) / (t1 - t0),
        "cpu_us": (c1 - c0) / 1e3 / max(1, total),
        "cpu_share": (c1 - c0) / 1e9 / (t1 - t0),
        "peak_kb": peak,
        "pss_kb": pss,
        "from_pass": from_pass,
        "from_own": from_own,
        "lost": lost,
        "dropped": dropped,
        "misfits": misfits,
        "restart": restart,
    }


def broker_restart(env, broker, names, station, folder):
    """The broker killed and started again, empty: seconds until a new
    subscriber is told every board runs, and how many do."""
    killed = time.monotonic()
    broker.kill()
    broker.start()
    clock = ClockOffsets()
    subscriber = Subscriber(broker.port, "lumatic/%s/+/status" % station, os.path.join(folder, "status.txt"), clock)
    try:
        def running():
            states = {}
            for message in subscriber.messages():
                states[message["topic"].split("/")[2]] = json.loads(message["payload"]).get("state")
            return sum(1 for name in names if states.get(name) == "RUNNING")
        deadline = time.monotonic() + 90
        while running() < len(names) and time.monotonic() < deadline:
            time.sleep(0.1)
        return {"seconds": time.monotonic() - killed, "running": running(), "boards": len(names), "killed": killed}
    finally:
        subscriber.stop()
        clock.stop()


def separate_run(env, count, pause_ms, seconds, broker):
    """count single-board processes, each on its own board: their total CPU
    per exchange and memory."""
    with tempfile.TemporaryDirectory(prefix="lumatic-rack.") as folder:
        boards = Boards(env, folder, count)
        try:
            return measure_separate(env, boards, folder, count, pause_ms, seconds, broker)
        finally:
            boards.stop()


def measure_separate(env, boards, folder, count, pause_ms, seconds, broker):
    programs = []
    try:
        for i in range(count):
            own = os.path.join(folder, "p%d" % i)
            os.makedirs(own)
            programs.append(start_program(env, own, [("b%d" % i, boards.links[i])], pause_ms, broker.port,
                                          "bench-%d" % i))
        wait_for(lambda: all(len(boards.requests(i)) > FIRST_PASS + 5 for i in range(count)), 120,
                 "every board's first pass")
        time.sleep(1.0)
        t0, c0 = time.monotonic(), sum(cpu_ns(p.pid) for p in programs)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), sum(cpu_ns(p.pid) for p in programs)
        peak = sum(status_kb(p.pid, "VmHWM") for p in programs)
        pss = sum(pss_kb(p.pid) for p in programs)
    finally:
        for p in programs:
            end(p)
    total = sum(sum(1 for t, _ in boards.requests(i) if t0 < t <= t1) for i in range(count))
    return {"cpu_us": (c1 - c0) / 1e3 / max(1, total), "cpu_share": (c1 - c0) / 1e9 / (t1 - t0),
            "rate": total / count / (t1 - t0), "peak_kb": peak, "pss_kb": pss}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-release")
    parser.add_argument("--source", default=".")
    parser.add_argument("--boards", default="1,8,16,32")
    parser.add_argument("--pauses", default="0,50")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--no-separate", action="store_true", help="leave out the single-board processes")
    args = parser.parse_args()
    env = Env(os.path.abspath(args.build), os.path.abspath(args.source))
    counts = [int(c) for c in args.boards.split(",")]
    pauses = [int(p) for p in args.pauses.split(",")]
    if counts[0] != 1:
        counts.insert(0, 1)
    largest = max(counts)

    with tempfile.TemporaryDirectory(prefix="lumatic-broker.") as broker_folder:
        broker = Broker(broker_folder)
        try:
            results = {}
            for pause in pauses:
                for count in counts:
                    restart = count == largest and pause == max(pauses)
                    results[(count, pause)] = rack_run(env, count, pause, args.seconds, broker, restart)
                    r = results[(count, pause)]
                    print("  measured %2d board(s), pause %2d ms: %.1f exchanges/s per board, %.1f us CPU each"
                          % (count, pause, r["rate"], r["cpu_us"]), file=sys.stderr, flush=True)
            separate = {}
            if not args.no_separate and largest > 1:
                for pause in pauses:
                    separate[pause] = separate_run(env, largest, pause, args.seconds, broker)
        finally:
            broker.kill()

    print()
    print("lumatic --headless with N virtual boards in one process, %s, %.0f s measured per row" % (env.build,
                                                                                                    args.seconds))
    head = ("boards", "pause", "exch/s per board", "vs 1", "CPU/exch", "vs 1", "peak MB", "MB per extra",
            "MQTT pass->sub p50/p99", "own reply p50", "lost", "dropped", "misfits")
    table = []
    for pause in pauses:
        one = results[(1, pause)]
        for count in counts:
            r = results[(count, pause)]
            extra = (r["peak_kb"] - one["peak_kb"]) / 1024 / (count - 1) if count > 1 else float("nan")
            table.append((
                str(count), "%d ms" % pause,
                "%.1f (slowest %.1f)" % (r["rate"], r["slowest"]), "%.2fx" % (r["rate"] / one["rate"]),
                "%.1f us" % r["cpu_us"], "%.2fx" % (r["cpu_us"] / one["cpu_us"]),
                "%.1f" % (r["peak_kb"] / 1024), "-" if count == 1 else "%.2f" % extra,
                "%.1f / %.1f ms (%d)" % (percentile(r["from_pass"], 0.5), percentile(r["from_pass"], 0.99),
                                         len(r["from_pass"])),
                "%.0f ms" % percentile(r["from_own"], 0.5), str(r["lost"]), str(r["dropped"]),
                str(r["misfits"])))
    widths = [max(len(row[i]) for row in table + [head]) for i in range(len(head))]
    for row in [head] + table:
        print("  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip())
    print("goals at %d boards: CPU/exch <= 1.2x, exch/s per board >= 0.9x at pause 50 ms, <= 2 MB per extra board, "
          "MQTT p99 <= 20 ms, 0 lost" % largest)
    for (count, pause), r in results.items():
        if r["restart"]:
            s = r["restart"]
            print("broker killed and started again (%d boards, pause %d ms): %d of %d statuses RUNNING again, "
                  "retained, %.1f s after the kill; the values meanwhile dropped and counted by the program: %d "
                  "(its row's \"lost\" counts the passes before the kill)"
                  % (count, pause, s["running"], s["boards"], s["seconds"], r["dropped"]))
    for pause, s in separate.items():
        r = results[(largest, pause)]
        print("%d boards, pause %d ms: one process %.1f us CPU per exchange (%.0f%% of a core), PSS %.1f MB; "
              "%d processes %.1f us (%.0f%%), PSS %.1f MB (VmHWM summed %.1f MB): %.2fx the CPU, %.2fx the memory"
              % (largest, pause, r["cpu_us"], r["cpu_share"] * 100, r["pss_kb"] / 1024, largest, s["cpu_us"],
                 s["cpu_share"] * 100, s["pss_kb"] / 1024, s["peak_kb"] / 1024, s["cpu_us"] / r["cpu_us"],
                 s["pss_kb"] / max(1, r["pss_kb"])))


if __name__ == "__main__":
    main()
