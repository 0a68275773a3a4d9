#!/usr/bin/python3
"""The peer of the program's exchange rate: a plain pyserial loop that writes
a read request and reads its reply up to CR, over and over, on the same
virtual board. Started by bench/bench.py; prints one line of name=value pairs.

    pyserial_loop.py PORT SECONDS
"""
import sys
import time

import serial

# The registers of the largest sample model, walked in order.
CODES = ["0100", "0101", "0102", "0200", "0201", "0202", "0300", "0301", "0302", "0303", "0400",
         "0500", "0501", "0502", "0503", "0504", "0600", "0601", "0700", "0701", "0800", "0A1A"]


def main():
    port_name, seconds = sys.argv[1], float(sys.argv[2])
    port = serial.Serial(port_name, 115200, timeout=1)
    port.reset_input_buffer()
    requests = [("J" + code + "\r").encode("ascii") for code in CODES]

    def exchange(i):
        port.write(requests[i % len(requests)])
        reply = port.read_until(b"\r")
        if not reply.endswith(b"\r"):
            sys.exit("pyserial_loop: no reply")

    i = 0
    warm_up_end = time.monotonic() + 1.0
    while time.monotonic() < warm_up_end:
        exchange(i)
        i += 1
    start, cpu_start, count = time.monotonic(), time.process_time(), 0
    end = start + seconds
    while True:
        exchange(i)
        i += 1
        count += 1
        now = time.monotonic()
        if now >= end:
            break
    print("exchanges=%d seconds=%.6f cpu_seconds=%.6f" % (count, now - start, time.process_time() - cpu_start))


if __name__ == "__main__":
    main()
