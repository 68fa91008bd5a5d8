#!/usr/bin/python3
"""A NMEA 2000 gateway on the wire, for tests: it sends the gateway's
single-item datagrams (96 bytes, little-endian, CRC-16 over bytes 6..91)
to a unit's UDP port until it is stopped: a heartbeat each interval and,
when asked, the engine speed of one engine (and of a second engine, a
device of its own), a depth, a water temperature, a GPS receiver's
position (with its speed and course, a whole fix), a heading sensor's
heading and any items given whole. With --dump it writes one round's
datagrams as hex lines (heartbeat first) to stdout instead.

    n2k_gateway.py [--host 127.0.0.1] [--port 60000] [--interval 0.5]
                   [--engine-rpm 1500] [--engine2-rpm 1400]
                   [--depth 12.5] [--water-temp 291.15] [--count N]
                   [--gps LAT,LON] [--gps-serial 1011020060]
                   [--sog 5.0] [--cog 45] [--heading 50]
                   [--item ID:BITS:TYPE:SOURCE]... [--dump]
                   [--random N] [--seed S]

Each value is given as its device puts it on the NMEA 2000 bus, in SI
units (kelvin, metres, metres per second; angles in degrees), and sent as
the gateway carries it to the unit: temperatures in degrees Celsius,
speeds in km/h, depths in metres, angles in degrees true. So
--water-temp 291.15 is a sea temperature of 18.0 degrees Celsius, and
--sog 5 a speed over ground of 18 km/h.

--gps alone sends the receiver's position and nothing else. With --sog or
--cog it delivers a whole fix as a gateway GPS does: position, speed and
course over ground, the date and time of day (the host's clock, UTC), a
3D fix and an HDOP of 1.0; the unit then takes it as a GPS.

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
SPEED_OVER_GROUND = 2
COURSE_OVER_GROUND_TRUE = 123
HEADING_TRUE = 125
GPS_FIX_TYPE = 136
HDOP = 138
LOCAL_TIME = 146
LOCAL_DATE = 147
GPS_FIX_3D = 1  # the gateway's fix-type code of a 3D fix
KELVIN_AT_0_CELSIUS = 273.15
KMH_PER_MPS = 3.6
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
    p.add_argument("--water-temp", type=float, default=None,
                   help="kelvin, as the sensor puts it on the bus; sent in degrees Celsius")
    p.add_argument("--count", type=int, default=0, help="rounds to send, 0 without end")
    p.add_argument("--gps", default=None, help="LAT,LON in degrees of a gateway GPS receiver")
    p.add_argument("--gps-serial", default="1011020060")
    p.add_argument("--sog", type=float, default=None,
                   help="the GPS receiver's speed over ground in m/s; sent in km/h, with a whole fix")
    p.add_argument("--cog", type=float, default=None,
                   help="the GPS receiver's course over ground in degrees true, with a whole fix")
    p.add_argument("--heading", type=float, default=None, help="a heading sensor's heading in degrees true")
    p.add_argument("--item", action="append", default=[],
                   help="ID:BITS:TYPE:SOURCE, numbers in any base, \\n in SOURCE for a line break")
    p.add_argument("--dump", action="store_true", help="print one round as hex lines and stop")
    p.add_argument("--random", type=int, default=0, help="random datagrams to send first")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    if (a.sog is not None or a.cog is not None) and a.gps is None:
        p.error("--sog and --cog are the GPS receiver's: give --gps too")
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
        celsius = a.water_temp - KELVIN_AT_0_CELSIUS
        items.append(item(SEA_TEMPERATURE, fbits(celsius), D_FLOAT, "VLM,TMP0001,Water\nThermo\n1011040001"))
    if a.heading is not None:
        items.append(item(HEADING_TRUE, fbits(a.heading), D_FLOAT, "VLM,HDG0001,Heading\nCompass\n1011050001"))
    gps = "VLM,GPSRCV1,Instance 0\nGPS\n" + a.gps_serial
    fix = a.gps is not None and (a.sog is not None or a.cog is not None)
    if a.gps is not None:
        lat, lon = (float(x) for x in a.gps.split(","))
        items.append(item(POSITION_1, fbits(lat), D_POSITION_LAT, gps))
        items.append(item(POSITION_2, fbits(lon), D_POSITION_LAT, gps))
    if fix:
        items.append(item(SPEED_OVER_GROUND, fbits((a.sog or 0.0) * KMH_PER_MPS), D_FLOAT, gps))
        items.append(item(COURSE_OVER_GROUND_TRUE, fbits(a.cog or 0.0), D_FLOAT, gps))
        items.append(item(GPS_FIX_TYPE, GPS_FIX_3D, D_UNSIGNED32, gps))
        items.append(item(HDOP, fbits(1.0), D_FLOAT, gps))

    def clock():
        """The fix's date and time of day, read afresh for each round."""
        if not fix:
            return []
        now = int(time.time())
        return [item(LOCAL_DATE, now & 0xFFFFFFFF, D_UNSIGNED32, gps),
                item(LOCAL_TIME, now % 86400, D_UNSIGNED32, gps)]
    for given in a.item:
        data_id, bits, data_type, source = given.split(":", 3)
        items.append(item(int(data_id, 0), int(bits, 0), int(data_type, 0), source.replace("\\n", "\n")))
    if a.dump:
        for d in [beat] + items + clock():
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
        for d in items + clock():
            s.sendto(d, (a.host, a.port))
        sent += 1
        time.sleep(a.interval)
    return 0


if __name__ == "__main__":
    sys.exit(main())
