#!/usr/bin/python3
"""A trolling-motor remote or controller fetching its software from a unit
over the "Stsw" message protocol, for tests. It connects to the unit's
update port (retrying until the unit listens), plays the given script and
writes what it sees on stdout, one line each:

    sent <ID> / got <ID> <file> <version> <length> / chunk <bytes>
    acked <n> / closed

Messages are 12 bytes: "Stsw", id letter, file letter, version U16 LE,
length U32 LE. The script (--first, --file, --version) opens the exchange;
the stub then acknowledges the file's chunks: one acknowledgement each time
it holds four unacknowledged chunks, the rest at the end of the file.

    stevrin_update_stub.py --port P [--first C] [--file R] [--version 1000]
                           [--bad-file X] [--wait 30]
"""
import argparse
import socket
import struct
import sys
import time


def msg(mid, file=b"R", version=0, length=0):
    return b"Stsw" + mid + file + struct.pack("<HI", version, length)


def recv_exact(s, n):
    out = b""
    while len(out) < n:
        b = s.recv(n - len(out))
        if not b:
            return None
        out += b
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--first", default="C", help="the first message's id letter")
    p.add_argument("--file", default="R")
    p.add_argument("--bad-file", default=None, help="a WANT_SW with this letter first")
    p.add_argument("--version", type=int, default=1000)
    p.add_argument("--wait", type=float, default=30.0)
    a = p.parse_args()
    deadline = time.monotonic() + a.wait
    while True:
        try:
            s = socket.create_connection((a.host, a.port), timeout=20)
            break
        except OSError:
            if time.monotonic() > deadline:
                print("closed connect", flush=True)
                return 1
            time.sleep(0.05)

    def send(mid, file=a.file.encode(), version=0, length=0):
        s.sendall(msg(mid.encode(), file, version, length))
        print("sent " + mid, flush=True)

    def get():
        m = recv_exact(s, 12)
        if m is None:
            print("closed", flush=True)
            return None
        version, length = struct.unpack("<HI", m[6:])
        print("got %s %s %d %d" % (chr(m[4]), chr(m[5]), version, length), flush=True)
        return m

    send(a.first)
    if get() is None:
        return 0
    if a.bad_file:
        send("G", a.bad_file.encode(), a.version)
        if get() is None:
            return 0
    send("G", a.file.encode(), a.version)
    m = get()
    if m is None or m[4:5] != b"J":
        return 0
    size = struct.unpack("<I", m[8:])[0]
    send("A")
    got, unacked, acked = 0, 0, 0
    while got < size:
        chunk = recv_exact(s, min(512, size - got))
        if chunk is None:
            print("closed", flush=True)
            return 0
        got += len(chunk)
        unacked += 1
        print("chunk %d" % len(chunk), flush=True)
        if unacked == 4:
            s.sendall(msg(b"A"))
            unacked -= 1
            acked += 1
            print("acked %d" % acked, flush=True)
    while unacked > 0:
        s.sendall(msg(b"A"))
        unacked -= 1
        acked += 1
        print("acked %d" % acked, flush=True)
    m = get()
    if m is not None:
        send("A")
    s.close()
    print("closed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
