#!/usr/bin/python3
"""Sweeps the TEC temperature set-point of a board run by Ostrel Lumatic and
records the measured temperature at each step, with PyVISA.

    apt install python3-pyvisa python3-pyvisa-py
    lumatic --headless --port /dev/ttyUSB0        (or the window with --scpi)
    ./sweep_pyvisa.py sweep.csv

The TEC is switched on for the sweep and off at the end. Each step: set the
set-point, wait until the measured value has settled (within TOLERANCE for
SETTLED readings in a row), write a row.
"""

import csv
import sys
import time

import pyvisa

RESOURCE = "TCPIP::127.0.0.1::5025::SOCKET"
PARAMETER = "TEC temperature"
SET_POINTS = [20.0, 22.5, 25.0, 27.5, 30.0]
TOLERANCE = 0.1   # in the parameter's unit
SETTLED = 5       # readings in a row within the tolerance
READ_EVERY = 1.0  # seconds; the program polls the board continuously
MAX_WAIT = 600    # seconds per step


def check(ldd):
    """Raises when the program queued an error for this client."""
    error = ldd.query("SYST:ERR?")
    if not error.startswith("0,"):
        raise RuntimeError(error)


def sweep(ldd, rows, out, unit):
    for set_point in SET_POINTS:
        # Outside the limits the program refuses the value (-222).
        ldd.write(f'PAR:SETP "{PARAMETER}",{set_point}')
        check(ldd)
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
    rm = pyvisa.ResourceManager("@py")
    ldd = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n", timeout=5000)
    print(ldd.query("*IDN?"))
    if ldd.query("SYST:CONN?") != "RUNNING":
        sys.exit("the board is not running")
    unit = ldd.query(f'PAR:UNIT? "{PARAMETER}"').strip('"')
    low = float(ldd.query(f'PAR:MIN? "{PARAMETER}"'))
    high = float(ldd.query(f'PAR:MAX? "{PARAMETER}"'))
    print(f"{PARAMETER}: {low} .. {high} {unit}")

    with open(sys.argv[1] if len(sys.argv) > 1 else "sweep.csv", "w", newline="") as out:
        rows = csv.writer(out)
        rows.writerow(["time", f"set-point ({unit})", f"measured ({unit})", "settled"])
        ldd.write("TEC ON")
        check(ldd)
        try:
            sweep(ldd, rows, out, unit)
        finally:
            ldd.write("TEC OFF")
    ldd.close()


if __name__ == "__main__":
    main()
