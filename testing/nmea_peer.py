#!/usr/bin/python3
"""A scripted device on a serial port, for the unit's NMEA ports.

    nmea_peer.py KIND PORT RECEIVED

KIND is what the peer plays:
  ubx      a u-blox receiver: text position sentences five times a second,
           the answer to "$PUBX,04" and the identification polls;
  psrf     a SiRF receiver: text sentences once a second, the answer to
           "$PSRF101", then
           binary geodetic messages once told "$PSRF100,0,...", and text
           again once it receives the binary "switch to NMEA" message;
  ais      an AIS receiver: VDM sentences;
  heading  a heading sensor: attitude replies, from the unit's first poll
           of the port on (it comes up while the port is being scanned);
  dongle   a remote-control dongle: a button and a status sentence;
  silent   a port with nothing on it.
Every byte the unit sends is appended to RECEIVED as it arrives. The peer
runs until it is ended by a signal.
"""
import signal
import sys
import time

import serial

LAT, LON = "4807.038", "01131.000"  # 48.1173 N, 11.5167 E


def nmea(body, start="$"):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return ("%s%s*%02X\r\n" % (start, body, c)).encode()


def ubx(cls, ident, payload):
    m = bytes([0xB5, 0x62, cls, ident, len(payload) & 0xFF, len(payload) >> 8]) + bytes(payload)
    a = b = 0
    for x in m[2:]:
        a = (a + x) & 0xFF
        b = (b + a) & 0xFF
    return m + bytes([a, b])


def sirf(payload):
    s = sum(payload) & 0x7FFF
    return bytes([0xA0, 0xA2, len(payload) >> 8, len(payload) & 0xFF]) + bytes(payload) + \
        bytes([s >> 8, s & 0xFF, 0xB0, 0xB3])


def position():
    t = time.strftime("%H%M%S", time.gmtime())
    d = time.strftime("%d%m%y", time.gmtime())
    return nmea("GPGGA,%s.00,%s,N,%s,E,1,08,0.9,545.4,M,46.9,M,," % (t, LAT, LON)) + \
        nmea("GPRMC,%s.00,A,%s,N,%s,E,0.5,54.7,%s,,," % (t, LAT, LON, d))


SWITCH_TO_NMEA = sirf([0x81, 0x02] + [0x01] * 9 + [0x00, 0x01] * 4 + [0x00, 0x00, 0x00, 0x96, 0x00])


def main():
    kind, port, received = sys.argv[1], sys.argv[2], sys.argv[3]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    line = serial.Serial(port, 38400, timeout=0.05)
    seen = b""  # everything the unit sent
    answered = {}
    binary = False
    out = open(received, "ab", buffering=0)
    next_send = 0.0

    def new(request):
        """Whether the unit sent the whole request once more than was
        answered (a device answers once the request is over)."""
        n = seen.count(request)
        if n > answered.get(request, 0):
            answered[request] = n
            return True
        return False

    while True:
        got = line.read(4096)
        if got:
            out.write(got)
            seen += got
        # Answers to what the unit asked.
        if kind == "ubx":
            if new(nmea("PUBX,04")):
                line.write(nmea("PUBX,04,%s.00,%s,,,,,,0,1,0,0" % (time.strftime("%H%M%S"),
                                                                   time.strftime("%d%m%y"))))
            if new(ubx(0x06, 0x41, [])):
                line.write(ubx(0x06, 0x41, [0x55] * 24))
            if new(ubx(0x0A, 0x0D, [])):
                line.write(ubx(0x0A, 0x0D, [0x33] * 16))
        elif kind == "psrf":
            if new(nmea("PSRF101,0,0,0,0,0,0,12,1")):
                line.write(nmea("PSRFTXT,Version GSW3.5"))
            if new(nmea("PSRF100,0,38400,8,1,0")):
                binary = True
                sys.stderr.write("binary\n")
            if new(SWITCH_TO_NMEA) and binary:
                binary = False
                sys.stderr.write("text\n")
        now = time.monotonic()
        if now < next_send or (kind == "heading" and b"$PSMT," not in seen):
            continue
        next_send = now + (1.0 if kind == "psrf" else 0.2)
        if kind == "ubx":
            line.write(position())
        elif kind == "psrf":
            line.write(sirf([41] + [0] * 90) if binary else position())
        elif kind == "ais":
            line.write(nmea("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", "!"))
        elif kind == "heading":
            line.write(nmea("PVLM160,5,-3"))
        elif kind == "dongle":
            line.write(nmea("PVLM100,3B,01,0") + nmea("PVLM101,04,1234"))
            next_send = now + 1.0


if __name__ == "__main__":
    main()
