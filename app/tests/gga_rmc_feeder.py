#!/usr/bin/python3
"""A GPS receiver on a serial port that says where a file tells it to be.

    gga_rmc_feeder.py PORT POSITION

Once a second the feeder reads POSITION (two numbers: latitude and longitude
in degrees, south and west negative) and writes a GGA and an RMC sentence of
that position to PORT at 38400 baud, a fix of eight satellites at 2.5 knots
on 090 degrees, the clock of the host. What the unit writes back is read and
dropped. A missing or half-written POSITION keeps the last position.
"""
import sys
import time

import serial


def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$%s*%s\r\n" % (body, checksum(body))


def degrees_minutes(value, width):
    value = abs(value)
    whole = int(value)
    minutes = (value - whole) * 60.0
    return "%0*d%07.4f" % (width, whole, minutes)


def sentences(lat, lon, now):
    t = time.gmtime(now)
    hms = time.strftime("%H%M%S", t) + ".00"
    dmy = time.strftime("%d%m%y", t)
    la = degrees_minutes(lat, 2)
    ns = "N" if lat >= 0 else "S"
    lo = degrees_minutes(lon, 3)
    ew = "E" if lon >= 0 else "W"
    gga = "GPGGA,%s,%s,%s,%s,%s,1,08,0.9,10.0,M,0.0,M,," % (hms, la, ns, lo, ew)
    rmc = "GPRMC,%s,A,%s,%s,%s,%s,2.5,90.0,%s,,,A" % (hms, la, ns, lo, ew, dmy)
    return sentence(gga) + sentence(rmc)


def main():
    port, position = sys.argv[1], sys.argv[2]
    link = serial.Serial(port, 38400, timeout=0)
    lat = lon = None
    while True:
        try:
            with open(position) as f:
                parts = f.read().split()
            if len(parts) == 2:
                lat, lon = float(parts[0]), float(parts[1])
        except (OSError, ValueError):
            pass
        if lat is not None:
            link.write(sentences(lat, lon, time.time()).encode("ascii"))
            link.flush()
        until = time.time() + 1.0
        while time.time() < until:
            link.read(4096)
            time.sleep(0.05)


if __name__ == "__main__":
    main()
