#!/usr/bin/python3
"""A register-based accessory on the accessory bus, for tests. It opens the
bus's serial line (a pseudo-terminal), takes ASCII register frames with
their check byte through pymodbus's ASCII framer, runs them against a
register memory and answers, unless told to fail. It takes a program image
in records at register 16 and writes it out when the last record comes.

Records: register 0 the sequence (bit 15 on the last record); in record 0
registers 1-2 the first word and the image from register 3; in the others
the image from register 1. A record sent again replaces itself. The image
is kept as the registers carry it, high byte first.

On stdout, one line each:
    ready / request <n> <function> <register> <count> / timeout <n> /
    badlrc <n> / refused <n> / image <bytes> <first word hex>

    acc_bus_accessory.py --port PTY --address 33 --out IMAGE
                         [--timeout-at 1,5] [--bad-lrc-at 2] [--refuse-at 3]
"""
import argparse
import os
import sys
import termios
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
from pymodbus.factory import ServerDecoder
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.pdu import ExceptionResponse

RECORD_REGISTER = 16
LAST_RECORD = 0x8000


def indices(text):
    return {int(x) for x in text.split(",") if x.strip()} if text else set()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", required=True)
    p.add_argument("--address", type=int, default=33)
    p.add_argument("--out", required=True)
    p.add_argument("--timeout-at", default="")
    p.add_argument("--bad-lrc-at", default="")
    p.add_argument("--refuse-at", default="")
    a = p.parse_args()
    timeouts, bad_lrcs, refusals = indices(a.timeout_at), indices(a.bad_lrc_at), indices(a.refuse_at)

    fd = os.open(a.port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attrs)

    framer = ModbusAsciiFramer(ServerDecoder(), client=None)
    memory = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 256), zero_mode=True)
    records = {}
    first_word = [0]
    count = [0]
    print("ready", flush=True)

    def answer(request):
        n = count[0]
        count[0] += 1
        values = getattr(request, "values", None) or []
        print("request %d %d %d %d" % (n, request.function_code, request.address,
                                       getattr(request, "count", len(values))), flush=True)
        if n in timeouts:
            print("timeout %d" % n, flush=True)
            return
        if n in refusals:
            response = ExceptionResponse(request.function_code, 4)
            print("refused %d" % n, flush=True)
        else:
            response = request.execute(memory)
        response.unit_id = request.unit_id
        response.transaction_id = request.transaction_id
        packet = framer.buildPacket(response)
        if n in bad_lrcs:
            lrc = int(packet[-4:-2], 16) ^ 0x5A
            packet = packet[:-4] + b"%02X" % lrc + packet[-2:]
            print("badlrc %d" % n, flush=True)
        os.write(fd, packet)
        if n in refusals or n in bad_lrcs:
            return
        if request.function_code == 16 and request.address == RECORD_REGISTER and values:
            sequence = values[0] & ~LAST_RECORD
            data = values[1:]
            if sequence == 0:
                records.clear()
                first_word[0] = (data[0] << 16) | data[1]
                data = data[2:]
            # A record sent again replaces itself.
            records[sequence] = b"".join(bytes([v >> 8, v & 0xFF]) for v in data)
            if values[0] & LAST_RECORD:
                image = b"".join(records[k] for k in sorted(records))
                with open(a.out, "wb") as f:
                    f.write(image)
                print("image %d %08X" % (len(image), first_word[0]), flush=True)

    while True:
        try:
            data = os.read(fd, 512)
        except OSError:
            break
        if not data:
            break
        framer.processIncomingPacket(data, answer, unit=[a.address], single=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
