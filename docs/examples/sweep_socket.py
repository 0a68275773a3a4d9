#!/usr/bin/python3
"""Sweeps the TEC temperature set-point of a board run by Ostrel Lumatic and
records the measured temperature at each step, with nothing but Python's
socket module.

    lumatic --headless --port /dev/ttyUSB0        (or the window with --scpi)
    ./sweep_socket.py sweep.csv

The TEC is switched on for the sweep and off at the end.
"""

import csv
import socket
import sys
import time

HOST, PORT = "127.0.0.1", 5025
PARAMETER = "TEC temperature"
SET_POINTS = [20.0, 22.5, 25.0, 27.5, 30.0]
TOLERANCE = 0.1
SETTLED = 5
READ_EVERY = 1.0
MAX_WAIT = 600


class Instrument:
    """One line out, one line back: the interface ends every line with LF."""

    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=5)
        self.pending = b""

    def write(self, command):
        self.sock.sendall(command.encode("utf-8") + b"\n")

    def query(self, command):
        self.write(command)
        while b"\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the program closed the connection")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8")

    def check(self):
        """Raises when the program queued an error for this client."""
        error = self.query("SYST:ERR?")
        if not error.startswith("0,"):
            raise RuntimeError(error)

    def close(self):
        self.sock.close()


def sweep(ldd, rows, out, unit):
    for set_point in SET_POINTS:
        ldd.write(f'PAR:SETP "{PARAMETER}",{set_point}')
        ldd.check()
        in_band = 0
        start = time.monotonic()
        while in_band < SETTLED and time.monotonic() - start < MAX_WAIT:
            time.sleep(READ_EVERY)
            measured = float(ldd.query(f'PAR:MEAS? "{PARAMETER}"'))
            in_band = in_band + 1 if abs(measured - set_point) <= TOLERANCE else 0
        settled = in_band >= SETTLED
        rows.writerow([time.strftime("%Y-%m-%dT%H:%M:%S%z"), set_point, measured, settled])
        out.flush()
        print(f"{set_point} {unit}: {measured} {unit}" + ("" if settled else " (not settled)"))


def main():
    ldd = Instrument(HOST, PORT)
    print(ldd.query("*IDN?"))
    if ldd.query("SYST:CONN?") != "RUNNING":
        sys.exit("the board is not running")
    unit = ldd.query(f'PAR:UNIT? "{PARAMETER}"').strip('"')
    with open(sys.argv[1] if len(sys.argv) > 1 else "sweep.csv", "w", newline="") as out:
        rows = csv.writer(out)
        rows.writerow(["time", f"set-point ({unit})", f"measured ({unit})", "settled"])
        ldd.write("TEC ON")
        ldd.check()
        try:
            sweep(ldd, rows, out, unit)
        finally:
            ldd.write("TEC OFF")
    ldd.close()


if __name__ == "__main__":
    main()
