#!/usr/bin/python3
"""A NMEA 2000 gateway on the wire, for tests: it sends the gateway's
single-item datagrams (96 bytes, little-endian, CRC-16 over bytes 6..91)
to a unit's UDP port until it is stopped: a heartbeat each interval and,
when asked, the engine speed of one engine (and of a second engine, a
device of its own), a depth, a water temperature, a GPS receiver's
position and any items given whole. With --dump it writes one round's
datagrams as hex lines (heartbeat first) to stdout instead.

    n2k_gateway.py [--host 127.0.0.1] [--port 60000] [--interval 0.5]
                   [--engine-rpm 1500] [--engine2-rpm 1400]
                   [--depth 12.5] [--water-temp 291.15] [--count N]
                   [--gps LAT,LON] [--gps-serial 1011020060]
                   [--item ID:BITS:TYPE:SOURCE]... [--dump]
                   [--random N] [--seed S]

With --random it first sends N random datagrams: a quarter random bytes of
random lengths, the rest well formed with random ids (up to 400), values,
types and one of 24 GPS receivers' texts; then it goes on as asked.
"""
import argparse
import binascii
import socket
import struct
import sys
import time

HEAD_TAG = 0x45448083
TAIL_TAG = 0x45448045
HEARTBEAT_ID = 333
HEARTBEAT_BITS = 0xAA55A55A
ENGINE0_RPM = 42
DEPTH = 8
SEA_TEMPERATURE = 154
POSITION_1 = 129
POSITION_2 = 130
D_POSITION_LAT = 19
D_FLOAT = 28
D_UNSIGNED32 = 30


def crc16(data):
    """The unit's CRC-16: augmented form over 0x1021, register from 0, no
    zero bytes appended. crc_hqx appends them in effect, so the last two
    bytes are XORed in instead of being run through ("abc" gives 0x1EE4)."""
    if len(data) < 2:
        return int.from_bytes(data, "big")
    return binascii.crc_hqx(data[:-2], 0) ^ int.from_bytes(data[-2:], "big")


def item(data_id, value_bits, data_type, source):
    d = bytearray(96)
    struct.pack_into("<I", d, 0, HEAD_TAG)
    d[6] = 86  # the bytes the CRC covers
    d[8] = 1  # version
    d[11] = data_type
    struct.pack_into("<II", d, 20, value_bits, data_id)
    text = source.encode("ascii")[:64]
    d[28:28 + len(text)] = text
    struct.pack_into("<I", d, 92, TAIL_TAG)
    struct.pack_into("<H", d, 4, crc16(bytes(d[6:92])))
    return bytes(d)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=60000)
    p.add_argument("--interval", type=float, default=0.5)
    p.add_argument("--engine-rpm", type=float, default=None)
    p.add_argument("--engine2-rpm", type=float, default=None)
    p.add_argument("--depth", type=float, default=None, help="metres")
    p.add_argument("--water-temp", type=float, default=None, help="as the unit holds it")
    p.add_argument("--count", type=int, default=0, help="rounds to send, 0 without end")
    p.add_argument("--gps", default=None, help="LAT,LON in degrees of a gateway GPS receiver")
    p.add_argument("--gps-serial", default="1011020060")
    p.add_argument("--item", action="append", default=[],
                   help="ID:BITS:TYPE:SOURCE, numbers in any base, \\n in SOURCE for a line break")
    p.add_argument("--dump", action="store_true", help="print one round as hex lines and stop")
    p.add_argument("--random", type=int, default=0, help="random datagrams to send first")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    beat = item(HEARTBEAT_ID, HEARTBEAT_BITS, D_UNSIGNED32, "VLM,GW0001,Gateway\nGateway\n1000000001")
    def fbits(f):
        return struct.unpack("<I", struct.pack("<f", f))[0]

    items = []
    if a.engine_rpm is not None:
        items.append(item(ENGINE0_RPM, fbits(a.engine_rpm), D_FLOAT, "VLM,ENG0001,Instance 0\nEngine A\n1011020067"))
    if a.engine2_rpm is not None:
        # A device of its own sends its engine speed under the same id.
        items.append(item(ENGINE0_RPM, fbits(a.engine2_rpm), D_FLOAT, "VLM,ENG0002,Instance 1\nEngine B\n1011020068"))
    if a.depth is not None:
        items.append(item(DEPTH, fbits(a.depth), D_FLOAT, "VLM,DST0001,Depth\nSounder\n1011030001"))
    if a.water_temp is not None:
        items.append(item(SEA_TEMPERATURE, fbits(a.water_temp), D_FLOAT, "VLM,TMP0001,Water\nThermo\n1011040001"))
    if a.gps is not None:
        lat, lon = (float(x) for x in a.gps.split(","))
        gps = "VLM,GPSRCV1,Instance 0\nGPS\n" + a.gps_serial
        items.append(item(POSITION_1, fbits(lat), D_POSITION_LAT, gps))
        items.append(item(POSITION_2, fbits(lon), D_POSITION_LAT, gps))
    for given in a.item:
        data_id, bits, data_type, source = given.split(":", 3)
        items.append(item(int(data_id, 0), int(bits, 0), int(data_type, 0), source.replace("\\n", "\n")))
    if a.dump:
        for d in [beat] + items:
            print(d.hex())
        return 0
    if a.random:
        import random
        rng = random.Random(a.seed)
        for i in range(a.random):
            if i % 4 == 0:
                d = rng.randbytes(rng.randrange(0, 1100))
            else:
                serial = "10110200%02d" % rng.randrange(24)
                d = item(rng.randrange(401), rng.getrandbits(32), rng.randrange(40),
                         "VLM,GPSRCV1,Instance 0\nGPS\n" + serial)
            s.sendto(d, (a.host, a.port))
            if i % 200 == 199:
                time.sleep(0.002)  # the unit's socket buffer keeps up
        print("gateway: %d random datagrams sent" % a.random, flush=True)
    sent = 0
    print("gateway: sending to %s:%d" % (a.host, a.port), flush=True)
    while a.count == 0 or sent < a.count:
        s.sendto(beat, (a.host, a.port))
        for d in items:
            s.sendto(d, (a.host, a.port))
        sent += 1
        time.sleep(a.interval)
    return 0


if __name__ == "__main__":
    sys.exit(main())
