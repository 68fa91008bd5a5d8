#!/usr/bin/python3
"""Checks what the unit wrote on its NMEA output port.

    nmea_out_check.py CAPTURE

Every whole line of CAPTURE (up to CR LF) that holds a sentence of the
unit's own talker "IN" (from its last '$'; the port scan's polls before the
output started carry no line end) is parsed with pynmea2 with its checksum
checked. Each sentence goes to standard output as one line: its
type and its fields, joined by '|'. A line that does not parse or whose
checksum is wrong ends the check with status 1 and the line on standard
error.
"""
import sys

import pynmea2


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read().decode("ascii", "replace")
    lines = data.split("\r\n")[:-1]  # the last piece is not whole
    for line in lines:
        text = line[line.rfind("$"):] if "$" in line else ""
        if not text.startswith("$IN"):
            continue
        try:
            msg = pynmea2.parse(text, check=True)
        except pynmea2.ParseError as e:
            print("bad sentence %r: %s" % (text, e), file=sys.stderr)
            return 1
        print("|".join([msg.talker + msg.sentence_type] + list(msg.data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
