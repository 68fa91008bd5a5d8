#!/usr/bin/python3
"""A simulated radar scanner: a UDP peer on port 10001.

    radar_scanner.py LOG [--port P] [--control FIFO] [--model N]
                         [--warmup SECONDS] [--tune-ms MS] [--turn-ms MS]
                         [--address A.B.C.D] [--mask A.B.C.D]

It listens on every address of its network namespace (the master's frames
come as broadcasts) and answers the sender, on the port the frame came
from, as a scanner does:

  '&' 0xAB 0x11  heartbeat        -> '#' 0xAB, only while not transmitting (the
                                     image packets are its sign of life then)
  '&' 0x9A 0x11  status request   -> '#' 0x9A and the 67-byte status report
  '&' 0xA9 0x11  IP address       -> '#' 0xA9 and the four octets
  '&' 0xFD 0x11  subnet mask      -> '#' 0xFD and the four octets
  '&' 'r'  0xFF  model code       -> '#' 'r' and the model code
  '#' 'a'  0x11  warm-up acknowledged (no answer)
  '&' 't'  0x11  transmission on  -> '#' 't' 0x11, then image packets
                                     (only once warmed up; before: 0x00)
  '&' 't'  0x00  transmission off -> '#' 't' 0x00, the packets stop
  '&' 'M'  0x00  auto tune        -> after --tune-ms, '&' 'A' '3'
  '$' 'A'  0x22  manual tune end  -> '#' 'A' 0x22
  '&' 0x9C s e   sector off       -> '#' 0x9C with the same bounds
  every other frame is only logged.

Warm-up: from the first frame on, the scanner sends '&' 'a' with the
seconds left once a second, then '&' 'a' 0x11 (complete), repeated with
each status answer until the master acknowledges it.

Image packets (while transmitting): 1068 bytes each, 512 four-bit samples
a sweep, 1024 sweeps a turn, 4 sweeps a packet, header fields low byte
first; a turn takes --turn-ms. The scene is a few rings and point targets;
it is written to the log at the start as "scene ..." lines:
  scene ring SAMPLE LEVEL          every sweep has LEVEL at SAMPLE
  scene target SWEEP SAMPLE LEVEL  the sweeps SWEEP..SWEEP+3 have LEVEL at
                                   SAMPLE..SAMPLE+2
Every other sample is 0.

Commands, one a line, on the control FIFO:
  model N       the model code from now on
  silent 1|0    answer nothing and send no packets / again as before
  bad           send a burst of bad datagrams (unlisted kinds, cut replies,
                a short image packet, a packet that promises more sweeps
                than it holds)
  error LETTER  send the error report '&' 'e' LETTER

The log gets one line per event, flushed at once:
  rx HEX         a datagram received (hex, lower case, no blanks)
  tx HEX         a reply sent (image packets are not listed)
  image turn N   the last packet of turn N went out
  state TEXT     warm-up, transmission and tuning changes
It runs until it is ended by a signal.
"""
import argparse
import os
import select
import signal
import socket
import struct
import sys
import time

SAMPLES = 512
SWEEPS_PER_TURN = 1024
SWEEPS_PER_PACKET = 4
PACKET_BYTES = 44 + SWEEPS_PER_PACKET * SAMPLES // 2

RINGS = [(128, 15), (384, 9)]
TARGETS = [(256, 200, 12), (768, 300, 7), (100, 450, 14)]


def scene_sweep(sweep):
    """The 512 samples of one sweep."""
    s = [0] * SAMPLES
    for sample, level in RINGS:
        s[sample] = level
    for first, sample, level in TARGETS:
        if first <= sweep < first + 4:
            for k in range(sample, sample + 3):
                s[k] = level
    return s


def packed(samples):
    return bytes((samples[i] << 4) | samples[i + 1] for i in range(0, SAMPLES, 2))


class Scanner:
    def __init__(self, args):
        self.log = open(args.log, "a", buffering=1)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sock.bind(("", args.port))
        self.control = None
        if args.control:
            if not os.path.exists(args.control):
                os.mkfifo(args.control)
            # Read-write, so writers may come and go without an end of file.
            self.control = os.open(args.control, os.O_RDWR | os.O_NONBLOCK)
        self.pending = b""
        self.model = args.model
        self.address = socket.inet_aton(args.address)
        self.mask = socket.inet_aton(args.mask)
        self.warmup_left = args.warmup
        self.warmup_acked = False
        self.next_countdown = None
        self.tune_ms = args.tune_ms
        self.tune_due = None
        self.turn_s = args.turn_ms / 1000.0
        self.transmitting = False
        self.next_packet = 0.0
        self.sweep = 0
        self.turn = 0
        self.silent = False
        self.master = None
        self.trigger_delay = 166
        self.heading = 0
        self.range_id = 0
        self.gain = 128
        self.stc = 128
        self.ftc = 0
        self.ir = 0
        self.exp = 0
        self.park = 0
        self.sweep_bytes = [packed(scene_sweep(k)) for k in range(SWEEPS_PER_TURN)]
        for sample, level in RINGS:
            self.note("scene ring %d %d" % (sample, level))
        for first, sample, level in TARGETS:
            self.note("scene target %d %d %d" % (first, sample, level))
        self.note("state listening")

    def note(self, line):
        self.log.write(line + "\n")

    def send(self, data, log=True):
        if self.master is None or self.silent:
            return
        try:
            self.sock.sendto(data, self.master)
        except OSError as e:
            self.note("send failed %s" % e)
            return
        if log:
            self.note("tx " + data.hex())

    def warmed(self):
        return self.warmup_left <= 0

    def status(self):
        s = bytearray(67)
        s[0:2] = b"#\x9a"
        s[2] = (0x01 if self.warmed() else 0) | (0x02 if self.transmitting else 0)
        s[6] = self.trigger_delay
        s[7:9] = struct.pack(">H", self.heading & 0x3FF)
        s[14] = self.range_id
        s[15] = self.range_id
        s[19] = s[20] = self.gain
        s[22] = s[23] = self.ftc
        s[25] = s[26] = self.stc
        s[27] = self.ir
        s[28] = self.exp
        s[29] = 0
        s[65:67] = struct.pack(">H", self.park & 0x3FF)
        return bytes(s)

    def image_packet(self):
        h = bytearray(44)
        h[0] = ord("{")
        h[37] = SWEEPS_PER_PACKET
        h[38:40] = struct.pack("<H", SAMPLES)
        h[40:42] = struct.pack("<H", SWEEPS_PER_TURN)
        h[42:44] = struct.pack("<H", self.sweep)
        body = b"".join(self.sweep_bytes[self.sweep + k] for k in range(SWEEPS_PER_PACKET))
        return bytes(h) + body

    def handle(self, d):
        if len(d) < 3:
            return
        lead, code, v = d[0], d[1], d[2]
        if lead == ord("&") and code == 0xAB:
            if not self.transmitting:
                self.send(b"#\xab")
        elif lead == ord("&") and code == 0x9A:
            self.send(self.status())
            if self.warmed() and not self.warmup_acked:
                self.send(b"&a\x11")
        elif lead == ord("&") and code == 0xA9:
            self.send(b"#\xa9" + self.address)
        elif lead == ord("&") and code == 0xFD:
            self.send(b"#\xfd" + self.mask)
        elif lead == ord("&") and code == ord("r"):
            self.send(b"#r" + bytes([self.model & 0xFF]))
        elif lead == ord("#") and code == ord("a") and v == 0x11:
            self.warmup_acked = True
            self.note("state warm-up acknowledged")
        elif lead == ord("&") and code == ord("t"):
            on = v == 0x11 and self.warmed()
            self.send(b"#t" + (b"\x11" if on else b"\x00"))
            if on != self.transmitting:
                self.transmitting = on
                self.next_packet = time.monotonic()
                self.note("state transmitting" if on else "state standby")
        elif lead == ord("&") and code == ord("M"):
            self.tune_due = time.monotonic() + self.tune_ms / 1000.0
            self.note("state auto tuning")
        elif lead == ord("$") and code == ord("A") and v == 0x22:
            self.send(b"#A\x22")
        elif lead == ord("&") and code == 0x9C and len(d) >= 6:
            self.send(b"#\x9c" + d[2:6])
        elif lead == ord("&") and code == ord("D"):
            self.trigger_delay = v
        elif lead == ord("&") and code == ord("0") and len(d) >= 4:
            self.heading = (d[2] << 8) | d[3]
        elif lead == ord("&") and code == 0xAA and len(d) >= 4:
            self.park = (d[2] << 8) | d[3]
        elif lead == ord("$") and code == ord("G"):
            self.gain = v
        elif lead == ord("$") and code == ord("S"):
            self.stc = v
        elif lead == ord("&") and code == ord("F"):
            self.ftc = v
        elif lead == ord("&") and code == ord("I"):
            self.ir = v
        elif lead == ord("&") and code == ord("E"):
            self.exp = 1 if v else 0

    def command(self, line):
        self.note("command " + line)
        words = line.split()
        if not words:
            return
        if words[0] == "model" and len(words) == 2:
            self.model = int(words[1], 0)
        elif words[0] == "silent" and len(words) == 2:
            self.silent = words[1] == "1"
        elif words[0] == "error" and len(words) == 2:
            self.send(b"&e" + words[1][0].encode())
        elif words[0] == "bad":
            for d in (b"#\x55\x00", b"&\x55\x00", b"Z", b"#\x9a\x01", b"{" + bytes(10),
                      bytes([ord("{")]) + bytes(36) + bytes([8]) + struct.pack("<HHH", 512, 1024, 0) + bytes(256)):
                self.send(d)

    def tick(self, now):
        if self.master is not None and not self.warmed() and now >= self.next_countdown:
            self.send(b"&a" + bytes([max(1, self.warmup_left)]))
            self.warmup_left -= 1
            self.next_countdown = now + 1.0
            if self.warmed():
                self.note("state warmed up")
                self.send(b"&a\x11")
        if self.tune_due is not None and now >= self.tune_due:
            self.tune_due = None
            self.send(b"&A3")
            self.note("state tuned")
        interval = self.turn_s * SWEEPS_PER_PACKET / SWEEPS_PER_TURN
        sent = 0
        while self.transmitting and not self.silent and now >= self.next_packet and sent < 64:
            self.send(self.image_packet(), log=False)
            self.sweep += SWEEPS_PER_PACKET
            if self.sweep >= SWEEPS_PER_TURN:
                self.sweep = 0
                self.note("image turn %d" % self.turn)
                self.turn += 1
            self.next_packet += interval
            sent += 1
        if self.transmitting and now - self.next_packet > 1.0:
            self.next_packet = now  # fell behind: no burst to catch up

    def run(self):
        while True:
            now = time.monotonic()
            waits = [0.05]
            if self.transmitting and not self.silent:
                waits.append(max(0.0, self.next_packet - now))
            fds = [self.sock] + ([self.control] if self.control is not None else [])
            ready, _, _ = select.select(fds, [], [], min(waits))
            if self.sock in ready:
                d, sender = self.sock.recvfrom(65536)
                self.note("rx " + d.hex())
                if self.master is None:
                    self.master = sender
                    self.next_countdown = time.monotonic()
                else:
                    self.master = sender
                if not self.silent:
                    self.handle(d)
            if self.control is not None and self.control in ready:
                try:
                    self.pending += os.read(self.control, 4096)
                except BlockingIOError:
                    pass
                while b"\n" in self.pending:
                    line, self.pending = self.pending.split(b"\n", 1)
                    self.command(line.decode(errors="replace").strip())
            self.tick(time.monotonic())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("log")
    p.add_argument("--port", type=int, default=10001)
    p.add_argument("--control")
    p.add_argument("--model", type=int, default=10)
    p.add_argument("--warmup", type=int, default=3)
    p.add_argument("--tune-ms", type=int, default=500)
    p.add_argument("--turn-ms", type=int, default=2500)
    p.add_argument("--address", default="192.0.2.21")
    p.add_argument("--mask", default="255.255.255.0")
    args = p.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Scanner(args).run()


if __name__ == "__main__":
    main()
