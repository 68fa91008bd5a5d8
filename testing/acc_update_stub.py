#!/usr/bin/python3
"""A networked accessory (gateway or 360 unit) fetching its software from a
unit over TCP, for tests. It connects to the unit's file port (retrying
until the unit listens), answers the unit's 8-byte messages and receives
the file in packets of the size it asks for. Every step is a line on
stdout:

    WSWU <version digits> / RPKS / WSWS <size> / WTIM <value hex> / WSWD
    data <bytes> crc <hex> / DONE / closed <where>

    acc_update_stub.py --port P [--host 127.0.0.1] [--packet 1024]
                       [--silent-after RPKS] [--nak-wswu] [--wait 30]
"""
import argparse
import binascii
import socket
import struct
import sys
import time


def crc16(data):
    """The unit's CRC-16 (augmented 0x1021 from 0, nothing appended)."""
    if len(data) < 2:
        return int.from_bytes(data, "big")
    return binascii.crc_hqx(data[:-2], 0) ^ int.from_bytes(data[-2:], "big")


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
    p.add_argument("--packet", type=int, default=1024)
    p.add_argument("--silent-after", default=None, help="stop answering after this message")
    p.add_argument("--nak-wswu", action="store_true", help="answer WSWU with NAK")
    p.add_argument("--wait", type=float, default=30.0, help="seconds to keep trying to connect")
    a = p.parse_args()
    deadline = time.monotonic() + a.wait
    while True:
        try:
            s = socket.create_connection((a.host, a.port), timeout=60)
            break
        except OSError:
            if time.monotonic() > deadline:
                print("closed connect", flush=True)
                return 1
            time.sleep(0.1)
    size = None
    while True:
        m = recv_exact(s, 8)
        if m is None:
            print("closed waiting", flush=True)
            return 0
        tag = m[:4].decode("ascii", "replace")
        value = struct.unpack("<I", m[4:])[0]
        if tag == "WSWU":
            print("WSWU " + m[4:].decode("ascii", "replace"), flush=True)
        elif tag == "WSWS":
            size = value
            print("WSWS %d" % value, flush=True)
        elif tag == "WTIM":
            print("WTIM %08x" % value, flush=True)
        else:
            print(tag, flush=True)
        if a.silent_after == tag:
            # Silent until the unit gives up on it (or the wait ends).
            s.settimeout(a.wait)
            try:
                s.recv(1)
            except OSError:
                pass
            print("closed silent", flush=True)
            return 0
        if tag == "WSWU":
            s.sendall(b"NAK " if a.nak_wswu else b"ACK ")
        elif tag == "RPKS":
            s.sendall(struct.pack("<I", a.packet))
        elif tag in ("WSWS", "WTIM"):
            s.sendall(b"ACK ")
        elif tag == "WSWD":
            s.sendall(b"ACK ")
            data = b""
            while len(data) < size:
                chunk = recv_exact(s, min(a.packet, size - len(data)))
                if chunk is None:
                    print("closed data", flush=True)
                    return 0
                data += chunk
                s.sendall(b"ACK ")
            print("data %d crc %04x" % (len(data), crc16(data)), flush=True)
        elif tag == "RSTA":
            s.sendall(b"DONE")
            print("DONE", flush=True)
            s.close()
            return 0


if __name__ == "__main__":
    sys.exit(main())
