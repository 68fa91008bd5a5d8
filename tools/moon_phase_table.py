#!/usr/bin/python3
"""Writes chart_sdk/tides/moon_table.cpp: the per-event corrections of the
moon-phase model, 2524 quarter lunations from the new moon of 6 January 2000.

The model's time of event n (seconds since 2000-01-01 00:00 UTC) is
    T(n) = 637861 n + 483638 + correction[n] - 24 R(n)
with R(n) the rounded 16.16 product of 0x07466C8B and the table sine of
(36694 + 17559 n) / 65536 of a turn, evaluated here exactly as the library
does. Each correction brings the model onto the event time that PyEphem
gives. The first eight and last four entries are the unit's own values and
are kept as they are.

Run by hand with Debian's python3-ephem (--events prints PyEphem's event
times instead, for the tests):
    /usr/bin/python3 tools/moon_phase_table.py > chart_sdk/tides/moon_table.cpp
"""
import math
import sys

import ephem

COUNT = 2524
EPOCH_2000 = 946684800
KEPT_FIRST = [-2430, 11090, 10792, -2047, 3049, 13566, 20868, 7790]
KEPT_LAST = [-14987, -4599, 7439, 1470]

M32 = 0xFFFFFFFF


def c_lround(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


SIN = [c_lround(65536.0 * math.sin(2.0 * math.pi * k / 512.0)) for k in range(512)]
SIN.append(SIN[0])


def positive_sin(angle):
    a = angle & 0xFFFF
    k = a >> 7
    f = a & 0x7F
    d = (SIN[k + 1] - SIN[k]) * f
    if d >= 0:
        return SIN[k] + ((d + 64) >> 7)
    return SIN[k] - ((64 - d) >> 7)


def multiply(x, y):
    ax, ay = abs(x), abs(y)
    xh, xl, yh, yl = ax >> 8, ax & 0xFF, ay >> 8, ay & 0xFF
    m = (xh * yh + ((xl * yh + xh * yl + 128) >> 8)) & M32
    return -m if (x < 0) != (y < 0) else m


def round_fixed(x):
    if x >= 0:
        return (x + 0x8000) >> 16
    return -((0x8000 - x) >> 16)


def periodic(n):
    return round_fixed(multiply(0x07466C8B, positive_sin((36694 + 17559 * n) & M32)))


def model(n):
    return 637861 * n + 483638 - 24 * periodic(n)


def unix_of(d):
    return (float(d) - float(ephem.Date('1970/1/1'))) * 86400.0


def events():
    finders = [ephem.next_new_moon, ephem.next_first_quarter_moon, ephem.next_full_moon,
               ephem.next_last_quarter_moon]
    d = ephem.Date('2000/1/1')
    out = []
    for n in range(COUNT):
        d = finders[n & 3](d)
        out.append(unix_of(d) - EPOCH_2000)
        d = ephem.Date(d + 1.0 / 24)
    return out


def main():
    true_times = events()
    if sys.argv[1:] == ['--events']:
        # PyEphem's event times in Unix seconds, for the tests.
        for t in true_times:
            sys.stdout.write('%.0f\n' % (t + EPOCH_2000))
        return
    table = [int(round(t - model(n))) for n, t in enumerate(true_times)]
    for i, v in enumerate(KEPT_FIRST):
        table[i] = v
    for i, v in enumerate(KEPT_LAST):
        table[COUNT - len(KEPT_LAST) + i] = v
    assert all(-32768 <= v <= 32767 for v in table)
    w = sys.stdout.write
    w('// Written by tools/moon_phase_table.py; do not edit.\n')
    w('// Seconds that bring event n of the quarter-lunation model to its time.\n')
    w('#include "chart_sdk/tides/moon.h"\n\n')
    w('const int16_t moon_phase_correction[MOON_PHASE_EVENTS] = {\n')
    for i in range(0, COUNT, 10):
        w('    ' + ', '.join(str(v) for v in table[i:i + 10]) + ',\n')
    w('};\n')


if __name__ == '__main__':
    main()
