#!/usr/bin/python3
"""A lab client for the tests: runs steps against the program's command
server and prints what came back as JSON on stdout.

    scpiclient.py PORT STEPS.json

Steps (a JSON list, run in order):
  {"write": "LAS ON"}                 PyVISA write
  {"query": "*IDN?"}                  PyVISA query -> the reply line
  {"until": "LAS?", "equals": "1", "tries": 1500}
                                      repeat a query every 20 ms until it
                                      answers that
                                      -> the last reply
  {"raw": "...", "then": "SYST:ERR?"} a connection of its own with the
                                      socket module: sends the text (latin-1,
                                      may hold any byte), then the query ->
                                      its reply; without "then" the
                                      connection is closed right after sending;
                                      with "lines": N, N reply lines are read
  {"flood": "*IDN?", "bytes": N, "query": "*IDN?"}
                                      one connection sends the line again and
                                      again without reading, until the
                                      program stops taking bytes or N were
                                      sent; meanwhile a PyVISA client queries
                                      -> {"sent": n, "blocked": bool, "reply": ...}
  {"connections": N}                  opens N connections at once ->
                                      {"kept": how many the program kept
                                      open, "refused": the lines the others
                                      got before they were closed}
  {"hammer": "PAR:MEAS? \\"Current\\"", "trace": FILE, "lines": N, "tries": M}
                                      queries as fast as the replies come
                                      until the board's trace has grown by N
                                      lines -> {"queries": q, "grown": g}
A query that gets no reply within the time-out gives {"timeout": true}.
"""

import json
import socket
import sys
import time

import pyvisa

TIMEOUT_MS = 20000


def open_visa(rm, port):
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET")
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    inst.timeout = TIMEOUT_MS
    return inst


def raw_connection(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_MS / 1000)
    return sock


def read_line(sock):
    # One byte at a time: the next line stays in the socket for the next call.
    data = b""
    while not data.endswith(b"\n"):
        byte = sock.recv(1)
        if not byte:
            break
        data += byte
    return data.decode("utf-8").rstrip("\n")


def trace_lines(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def run(port, steps):
    rm = pyvisa.ResourceManager("@py")
    inst = None
    results = []
    for step in steps:
        needs_visa = any(k in step for k in ("write", "until", "hammer")) or (
            "query" in step and "flood" not in step)
        if needs_visa:
            if inst is None:
                inst = open_visa(rm, port)
        if "write" in step:
            inst.write(step["write"])
            results.append(None)
        elif "until" in step:
            reply = None
            # Asked again every 20 ms, as a QTRY_ wait does, at most
            # "tries" times.
            for _ in range(step.get("tries", 1500)):
                reply = inst.query(step["until"])
                if reply == step["equals"]:
                    break
                time.sleep(0.02)
            results.append(reply)
        elif "raw" in step:
            sock = raw_connection(port)
            sock.sendall(step["raw"].encode("latin-1"))
            if "then" in step:
                sock.sendall((step["then"] + "\n").encode("ascii"))
                try:
                    if "lines" in step:
                        results.append([read_line(sock) for _ in range(step["lines"])])
                    else:
                        results.append(read_line(sock))
                except socket.timeout:
                    results.append({"timeout": True})
            else:
                results.append(None)
            sock.close()
        elif "flood" in step:
            flooder = raw_connection(port)
            flooder.setblocking(False)
            line = (step["flood"] + "\n").encode("ascii")
            chunk = line * (65536 // len(line))
            sent = 0
            blocked = False
            while sent < step["bytes"]:
                try:
                    sent += flooder.send(chunk)
                except BlockingIOError:
                    blocked = True
                    break
            other = open_visa(rm, port)
            try:
                reply = other.query(step["query"])
            except pyvisa.errors.VisaIOError:
                reply = {"timeout": True}
            other.close()
            flooder.close()
            results.append({"sent": sent, "blocked": blocked, "reply": reply})
        elif "connections" in step:
            socks = [raw_connection(port) for _ in range(step["connections"])]
            kept = 0
            refused = []
            for sock in socks:
                # A refused one has its error line (or the end) to read at
                # once; an open one has nothing to read and answers *IDN?.
                try:
                    sock.sendall(b"*IDN?\n")
                    line = read_line(sock)
                except (socket.timeout, ConnectionResetError, BrokenPipeError):
                    continue
                if line.startswith("-"):
                    refused.append(line)
                elif line:
                    kept += 1
            for sock in socks:
                sock.close()
            results.append({"kept": kept, "refused": refused})
        elif "hammer" in step:
            start = trace_lines(step["trace"])
            queries = 0
            grown = 0
            while grown < step["lines"] and queries < step["tries"]:
                inst.query(step["hammer"])
                queries += 1
                grown = trace_lines(step["trace"]) - start
            results.append({"queries": queries, "grown": grown})
        elif "query" in step:
            try:
                results.append(inst.query(step["query"]))
            except pyvisa.errors.VisaIOError:
                results.append({"timeout": True})
    if inst is not None:
        inst.close()
    return results


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        steps = json.load(f)
    json.dump(run(port, steps), sys.stdout)


if __name__ == "__main__":
    main()
