#!/usr/bin/python3
"""Replays a receiver's log on a serial port a second at a time.

    nmea_feeder.py PORT LOG DECODED [AIS_PORT]

Each second's sentences (from one GGA to the next) are written to PORT at
38400 baud, then the feeder waits out the second, reading and dropping what
the unit writes back. With AIS_PORT the AIS sentences ('!') of the log go
there at 4800 baud instead, drained the same way: a port that carries VDM
is an AIS channel, whose positions the unit does not take. Every other
sentence sent is decoded with pynmea2 and the second's values go to
DECODED, one JSON line a second: the time (seconds since 1970, from RMC),
latitude and longitude in degrees (GGA), speed in metres per second and
course (RMC), the heading (HDG) and the satellite slot words the GSV set
gives.
"""
import calendar
import json
import sys
import time

import pynmea2
import serial


def slot_word(prn, el, az, snr, used):
    if not (0 <= prn <= 99 and 0 <= el <= 90 and 0 <= az < 360 and 0 <= snr <= 99):
        return 0
    return prn | el << 8 | az << 15 | snr << 24 | (0x80000000 if prn in used else 0)


def decode(second):
    out = {}
    used = set()
    slots = [0] * 20
    for line in second:
        if line.startswith("!"):
            continue
        msg = pynmea2.parse(line.strip())
        kind = msg.sentence_type
        if kind == "GGA":
            out["lat"], out["lon"] = msg.latitude, msg.longitude
        elif kind == "RMC":
            out["t"] = calendar.timegm(msg.datetime.timetuple())
            out["sog"] = float(msg.spd_over_grnd) * 1852.0 / 3600.0
            out["course"] = float(msg.true_course)
        elif kind == "GSA":
            used = {int(getattr(msg, "sv_id%02d" % i)) for i in range(1, 13) if getattr(msg, "sv_id%02d" % i)}
        elif kind == "GSV":
            k = int(msg.msg_num)
            for j in range(1, 5):
                prn = getattr(msg, "sv_prn_num_%d" % j, "")
                if not prn:
                    continue
                word = slot_word(int(prn), int(getattr(msg, "elevation_deg_%d" % j) or 0),
                                 int(getattr(msg, "azimuth_%d" % j) or 0), int(getattr(msg, "snr_%d" % j) or 0),
                                 used)
                slots[(k - 1) * 4 + j - 1] = word
        elif kind == "HDG":
            out["hdg"] = float(msg.heading)
    out["slots"] = slots
    return out


def main(port, log, decoded, ais_port=None):
    with open(log, newline="") as f:
        lines = [l for l in f.read().split("\r\n") if l]
    seconds, current = [], []
    for line in lines:
        if line[3:6] == "GGA" and current:
            seconds.append(current)
            current = []
        current.append(line)
    if current:
        seconds.append(current)
    tty = serial.Serial(port, 38400, timeout=0)
    ais = serial.Serial(ais_port, 4800, timeout=0) if ais_port else None
    with open(decoded, "w") as out:
        for second in seconds:
            start = time.monotonic()
            gps = [l for l in second if ais is None or not l.startswith("!")]
            tty.write("".join(l + "\r\n" for l in gps).encode())
            if ais is not None:
                ais.write("".join(l + "\r\n" for l in second if l.startswith("!")).encode())
            out.write(json.dumps(decode(second)) + "\n")
            out.flush()
            while time.monotonic() - start < 1.0:
                tty.read(4096)
                if ais is not None:
                    ais.read(4096)
                time.sleep(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
