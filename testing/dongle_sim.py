#!/usr/bin/python3
"""A wireless-remote dongle on a pseudo-terminal, for whole-unit tests.

    dongle_sim.py LINK RECEIVED COMMANDS

LINK is made a symbolic link to the slave side of a new pseudo-terminal
(the unit's external NMEA port, ROOT/dev/ttyO3). Every sentence the unit
sends is appended to RECEIVED, one a line. COMMANDS is a FIFO (made when
missing) of lines the test writes:
  hello            the dongle's hello, said again every second until the
                   unit acknowledges it: a unit still setting up its port
                   may drop what arrives meanwhile
  mode HH          an operating-mode status, HH two characters sent as they are
  answer HH        the mode reported from now on, without a status now
  press N          button N (1-7) pressed; release N: released
  hb V             a heartbeat with battery value V (0-255)
  raw BODY         BODY between '$' and '*', with its checksum
  gps              from now on, an external GPS receiver without a fix on the
                   same port: a void RMC sentence every second
The dongle acknowledges every sentence of the unit with "$PVLM125,cc*",
answers an operating-mode request with the last mode it was given ("05"
until told otherwise), and after a pairing command reports "02" (pairing).
It runs until it is ended by a signal.
"""
import os
import select
import signal
import sys
import time
import tty

import serial  # noqa: F401  (python3-serial: the same environment as the other peers)


def nmea(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return ("$%s*%02X\r\n" % (body, c)).encode()


def main():
    link, received, commands = sys.argv[1], sys.argv[2], sys.argv[3]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    # The command FIFO takes its name only once it is open here: a writer
    # that opens it without blocking, as soon as the name shows, would fail
    # if no reader held it yet.
    if os.path.exists(commands):
        cmd_fd = os.open(commands, os.O_RDWR | os.O_NONBLOCK)
    else:
        making = commands + ".new"
        if os.path.lexists(making):
            os.unlink(making)
        os.mkfifo(making)
        cmd_fd = os.open(making, os.O_RDWR | os.O_NONBLOCK)
        os.rename(making, commands)
    log = open(received, "ab", buffering=0)
    mode = "05"
    rx = b""
    cmd = b""
    gps_due = None
    hello_due = None
    hello_sum = None
    while True:
        if hello_due is not None and time.monotonic() >= hello_due:
            os.write(master, nmea("PVLM102,1"))
            hello_due = time.monotonic() + 1.0
        if gps_due is not None and time.monotonic() >= gps_due:
            os.write(master, nmea("GPRMC,,V,,,,,,,,,,N"))
            gps_due = time.monotonic() + 1.0
        ready, _, _ = select.select([master, cmd_fd], [], [], 0.2)
        if master in ready:
            try:
                rx += os.read(master, 4096)
            except OSError:
                rx = b""
            while b"\n" in rx:
                line, rx = rx.split(b"\n", 1)
                line = line.strip()
                log.write(line + b"\n")
                text = line.decode("ascii", "replace")
                star = text.find("*")
                if not text.startswith("$PVLM") or star < 0 or len(text) < star + 3:
                    continue
                os.write(master, nmea("PVLM125,%s" % text[star + 1:star + 3]))
                if text.startswith("$PVLM125,") and text[9:11] == hello_sum:
                    hello_due = None
                if text.startswith("$PVLM127,"):
                    os.write(master, nmea("PVLM101,01,%s" % mode))
                elif text.startswith("$PVLM126,04"):
                    mode = "02"
                    os.write(master, nmea("PVLM101,01,%s" % mode))
        if cmd_fd in ready:
            cmd += os.read(cmd_fd, 4096)
            while b"\n" in cmd:
                line, cmd = cmd.split(b"\n", 1)
                words = line.decode().split(None, 1)
                if not words:
                    continue
                what, arg = words[0], (words[1] if len(words) > 1 else "")
                if what == "hello":
                    hello_sum = nmea("PVLM102,1")[-4:-2].decode()
                    hello_due = time.monotonic()
                elif what == "mode":
                    mode = arg
                    os.write(master, nmea("PVLM101,01,%s" % mode))
                elif what == "answer":
                    mode = arg
                elif what in ("press", "release"):
                    os.write(master, nmea("PVLM100,%02X,%02X,0" % (0x39 + int(arg), what == "press")))
                elif what == "hb":
                    os.write(master, nmea("PVLM103,%02X" % int(arg)))
                elif what == "gps":
                    gps_due = time.monotonic()
                elif what == "raw":
                    os.write(master, nmea(arg))


if __name__ == "__main__":
    main()
