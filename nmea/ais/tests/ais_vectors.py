#!/usr/bin/python3
"""Random AIS VDM sentences and the target records they must decode to.

    ais_vectors.py SEED SENTENCES

Writes to standard output, per message:

    M <number of sentences>
    S <sentence without its '!', up to and including the checksum digits>
    ...
    R <tab-separated record fields>

The encoder builds ITU-R M.1371 payloads bit by bit (types 1, 2, 3, 5, 9,
18, 19 and 24 parts A and B) with random values that reach the limits of
every field, armours them and wraps them in VDM sentences (type 5 in two
fragments with fill bits). The decoder below does not share code with the
encoder: it de-armours the payload text back into a bit string and reads
each field from it, then applies the unit's conversion rules to make the
expected record. The record fields, in order:

    MMSI LastMsg NavStatus RotValue RotRight Sog PosAccuracy Latitude
    Longitude Cog TrueHeading TimeStamp Altitude Name ShipType A B C D IMO
    CallSign EtaDate EtaTime Destination Draught Flags

Numbers are written with repr (exact for doubles); Flags is 19 characters
'0' or '1' in the order of the validity flags.
"""
import random
import sys

# ---------------------------------------------------------------- encoder

SIXBIT_TEXT = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ !\"#$%&'()*+,-./0123456789:;<=>?"


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        value &= (1 << width) - 1
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def text(self, s, chars):
        s = s[:chars].ljust(chars, "@")
        for c in s:
            self.put(SIXBIT_TEXT.index(c), 6)

    def armour(self):
        """Payload text and fill bits."""
        fill = (-len(self.bits)) % 6
        bits = self.bits + [0] * fill
        out = []
        for k in range(0, len(bits), 6):
            v = 0
            for b in bits[k:k + 6]:
                v = (v << 1) | b
            out.append(chr(v + 48 if v < 40 else v + 56))
        return "".join(out), fill


def pick(rng, edges, lo, hi):
    """An edge value a third of the time, otherwise anything in lo..hi."""
    return rng.choice(edges) if rng.random() < 0.35 else rng.randint(lo, hi)


def rand_text(rng, chars):
    body = "".join(rng.choice(SIXBIT_TEXT[1:]) for _ in range(rng.randint(0, chars)))
    r = rng.random()
    if r < 0.1:
        return "@" + body  # starts with '@': empty
    if r < 0.2:
        return body[:chars // 2] + "@" + "XYZ"  # '@' ends it early
    return body


def rand_lon(rng):
    return pick(rng, [108600000, 108000000, -108000000, 0, -1, 1, 134217727, -134217728, 108000001],
                -134217728, 134217727)


def rand_lat(rng):
    return pick(rng, [54600000, 54000000, -54000000, 0, -300000, 67108863, -67108864, 54000001],
                -67108864, 67108863)


def rand_mmsi(rng):
    return pick(rng, [0, 1, (1 << 30) - 1, 999999999, 980000000, 989999999, 979999999, 990000000], 0,
                (1 << 30) - 1)


def enc_class_a(rng, mtype):
    b = Bits()
    b.put(mtype, 6)
    b.put(rng.randint(0, 3), 2)
    b.put(rand_mmsi(rng), 30)
    b.put(rng.randint(0, 15), 4)
    b.put(pick(rng, [127, -127, -128, 0, 10, 126, 128 - 256], -128, 127), 8)
    b.put(pick(rng, [1023, 1022, 0], 0, 1023), 10)
    b.put(rng.randint(0, 1), 1)
    b.put(rand_lon(rng), 28)
    b.put(rand_lat(rng), 27)
    b.put(pick(rng, [3600, 3599, 3601, 4095, 0], 0, 4095), 12)
    b.put(pick(rng, [511, 359, 360, 0], 0, 511), 9)
    b.put(pick(rng, [60, 59, 61, 62, 63, 0], 0, 63), 6)
    b.put(rng.randint(0, 15), 4)
    b.put(0, 1)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, (1 << 19) - 1), 19)
    return b


def enc_type5(rng):
    b = Bits()
    b.put(5, 6)
    b.put(rng.randint(0, 3), 2)
    b.put(rand_mmsi(rng), 30)
    b.put(rng.randint(0, 3), 2)
    b.put(pick(rng, [0, 999999999, 1000000000, (1 << 30) - 1, 1], 0, (1 << 30) - 1), 30)
    b.text(rand_text(rng, 7), 7)
    b.text(rand_text(rng, 20), 20)
    b.put(pick(rng, [0, 99, 100, 255, 1], 0, 255), 8)
    b.put(pick(rng, [0, (1 << 30) - 1, 1 << 21, 1], 0, (1 << 30) - 1), 30)
    b.put(rng.randint(0, 15), 4)
    month = pick(rng, [0, 1, 12, 13, 15], 0, 15)
    day = pick(rng, [0, 1, 31], 0, 31)
    hour = pick(rng, [24, 23, 0, 31], 0, 31)
    minute = pick(rng, [60, 59, 0, 63], 0, 63)
    b.put(month, 4)
    b.put(day, 5)
    b.put(hour, 5)
    b.put(minute, 6)
    b.put(pick(rng, [0, 255, 1], 0, 255), 8)
    b.text(rand_text(rng, 20), 20)
    b.put(rng.randint(0, 1), 1)
    b.put(0, 1)
    return b


def enc_type9(rng):
    b = Bits()
    b.put(9, 6)
    b.put(rng.randint(0, 3), 2)
    b.put(rand_mmsi(rng), 30)
    b.put(pick(rng, [4095, 4094, 0], 0, 4095), 12)
    b.put(pick(rng, [1023, 1022, 0], 0, 1023), 10)
    b.put(rng.randint(0, 1), 1)
    b.put(rand_lon(rng), 28)
    b.put(rand_lat(rng), 27)
    b.put(pick(rng, [3600, 3601, 0], 0, 4095), 12)
    b.put(pick(rng, [60, 59, 63], 0, 63), 6)
    b.put(rng.randint(0, 255), 8)
    b.put(rng.randint(0, 1), 1)
    b.put(0, 3)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, (1 << 20) - 1), 20)
    return b


def enc_class_b_common(rng, b, mtype):
    b.put(mtype, 6)
    b.put(rng.randint(0, 3), 2)
    b.put(rand_mmsi(rng), 30)
    b.put(rng.randint(0, 255), 8)
    b.put(pick(rng, [1023, 1022, 0], 0, 1023), 10)
    b.put(rng.randint(0, 1), 1)
    b.put(rand_lon(rng), 28)
    b.put(rand_lat(rng), 27)
    b.put(pick(rng, [3600, 3601, 0], 0, 4095), 12)
    b.put(pick(rng, [511, 359, 360], 0, 511), 9)
    b.put(pick(rng, [60, 59, 63], 0, 63), 6)


def enc_type18(rng):
    b = Bits()
    enc_class_b_common(rng, b, 18)
    b.put(rng.randint(0, 3), 2)
    b.put(rng.randint(0, 63), 6)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, (1 << 20) - 1), 20)
    return b


def enc_type19(rng):
    b = Bits()
    enc_class_b_common(rng, b, 19)
    b.put(rng.randint(0, 15), 4)
    b.text(rand_text(rng, 20), 20)
    b.put(pick(rng, [0, 99, 100], 0, 255), 8)
    b.put(pick(rng, [0, (1 << 30) - 1, 1 << 21], 0, (1 << 30) - 1), 30)
    b.put(rng.randint(0, 15), 4)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, 1), 1)
    b.put(rng.randint(0, 1), 1)
    b.put(0, 4)
    return b


def enc_type24(rng, part_b):
    b = Bits()
    b.put(24, 6)
    b.put(rng.randint(0, 3), 2)
    b.put(rand_mmsi(rng), 30)
    if not part_b:
        b.put(0, 2)
        b.text(rand_text(rng, 20), 20)
        return b
    b.put(rng.randint(1, 3), 2)
    b.put(pick(rng, [0, 99, 100], 0, 255), 8)
    b.put(rng.randint(0, (1 << 42) - 1), 42)
    b.text(rand_text(rng, 7), 7)
    b.put(pick(rng, [0, (1 << 30) - 1, 1 << 21], 0, (1 << 30) - 1), 30)
    b.put(0, 6)
    return b


def sentences_of(rng, payload, fill, seq):
    """The VDM sentences of one payload: two fragments above 60 characters."""
    channel = rng.choice(["A", "B", "1", "2", ""])
    talker = rng.choice(["AI", "AB", "BS"])
    if len(payload) <= 60:
        parts = [payload]
    else:
        cut = rng.randint(len(payload) - 60, 60)
        parts = [payload[:cut], payload[cut:]]
    out = []
    for n, part in enumerate(parts, 1):
        body = "%sVDM,%d,%d,%s,%s,%s,%d" % (talker, len(parts), n, seq if len(parts) > 1 else "",
                                            channel, part, fill if n == len(parts) else 0)
        x = 0
        for c in body:
            x ^= ord(c)
        out.append("%s*%02X" % (body, x))
    return out


# ---------------------------------------------------------------- decoder


def unarmour(payload, fill):
    bits = []
    for c in payload:
        v = ord(c) - 48
        if v > 40:
            v -= 8
        bits.extend((v >> i) & 1 for i in (5, 4, 3, 2, 1, 0))
    return bits[:len(bits) - fill]


def uint(bits, start, width):
    v = 0
    for i in range(start, start + width):
        v = v * 2 + (bits[i] if i < len(bits) else 0)
    return v


def sint(bits, start, width):
    v = uint(bits, start, width)
    return v - (1 << width) if v >= 1 << (width - 1) else v


def text(bits, start, chars):
    s = ""
    for k in range(chars):
        v = uint(bits, start + 6 * k, 6)
        if v == 0:
            break
        s += chr(v + 64 if v < 32 else v)
    return s


FLAGS = ["MMSI", "LASTMSG", "NAVSTATUS", "ROT", "SOG", "COG", "POSACC", "SHIPPOS", "SHIPTYPE", "SHIPDIM",
         "TRUEHEAD", "UTCSEC", "ALTITUDE", "NAME", "IMO", "DEST", "ETA", "CALLSIGN", "DRAUGHT"]


def empty_record():
    r = dict(MMSI=0, LastMsg=0, NavStatus=0, RotValue=0.0, RotRight=0, Sog=0.0, PosAccuracy=0, Latitude=0.0,
             Longitude=0.0, Cog=0.0, TrueHeading=0, TimeStamp=0, Altitude=0, Name="", ShipType=0, A=0, B=0,
             C=0, D=0, IMO=0, CallSign="", EtaDate=0, EtaTime=0, Destination="", Draught=0.0)
    r["flags"] = set()
    return r


def to_degrees(raw, negative):
    mag = abs(raw)
    value = mag // 600000 + (mag % 600000) / 10000.0 / 60.0
    return -value if negative else value


def rule_position(r, lon, lat):
    if lat == 54600000 or lon == 108600000:
        return
    r["Latitude"] = to_degrees(lat, lat <= 0)
    r["Longitude"] = to_degrees(lon, lon <= 0)
    if -90.0 <= r["Latitude"] <= 90.0 and -180.0 <= r["Longitude"] <= 180.0:
        r["flags"].add("SHIPPOS")


def rule_sog_acc_cog(r, sog, scale, acc, cog):
    if sog != 1023:
        r["Sog"] = sog * scale
        r["flags"].add("SOG")
    r["PosAccuracy"] = acc
    r["flags"].add("POSACC")
    if cog < 3600:
        r["Cog"] = cog * 0.1
        r["flags"].add("COG")


def rule_heading(r, h):
    if h < 360:
        r["TrueHeading"] = h
        r["flags"].add("TRUEHEAD")


def rule_second(r, s):
    if s < 60:
        r["TimeStamp"] = s
        r["flags"].add("UTCSEC")


def rule_text(r, key, flag, s, limit):
    r[key] = s[:limit].rstrip(" @")
    if r[key]:
        r["flags"].add(flag)


def rule_type_dim(r, shiptype, dim):
    if 0 < shiptype < 100:
        r["ShipType"] = shiptype
        r["flags"].add("SHIPTYPE")
    a, b, c, d = dim >> 21, (dim >> 12) & 511, (dim >> 6) & 63, dim & 63
    if (a or b) and (c or d):
        r["A"], r["B"], r["C"], r["D"] = a, b, c, d
        r["flags"].add("SHIPDIM")


def decode(payload, fill):
    bits = unarmour(payload, fill)
    mtype = uint(bits, 0, 6)
    r = empty_record()
    r["MMSI"] = uint(bits, 8, 30)
    r["LastMsg"] = mtype
    r["flags"].update(["MMSI", "LASTMSG"])
    if mtype in (1, 2, 3):
        r["NavStatus"] = uint(bits, 38, 4)
        r["flags"].add("NAVSTATUS")
        rot = sint(bits, 42, 8)
        if rot != -128:
            r["RotValue"] = 5.0 if abs(rot) == 127 else abs(rot) * 708.0 / 127.0
            r["RotRight"] = 1 if rot >= 0 else 0
            r["flags"].add("ROT")
        rule_sog_acc_cog(r, uint(bits, 50, 10), 0.1, uint(bits, 60, 1), uint(bits, 116, 12))
        rule_position(r, sint(bits, 61, 28), sint(bits, 89, 27))
        rule_heading(r, uint(bits, 128, 9))
        rule_second(r, uint(bits, 137, 6))
    elif mtype == 5:
        imo = uint(bits, 40, 30)
        if 0 < imo <= 999999999:
            r["IMO"] = imo
            r["flags"].add("IMO")
        rule_text(r, "CallSign", "CALLSIGN", text(bits, 70, 7), 7)
        rule_text(r, "Name", "NAME", text(bits, 112, 20), 20)
        rule_type_dim(r, uint(bits, 232, 8), uint(bits, 240, 30))
        month, day, hour, minute = uint(bits, 274, 4), uint(bits, 278, 5), uint(bits, 283, 5), uint(bits, 288, 6)
        date_ok = 1 <= month <= 12 and 1 <= day <= 31
        time_ok = hour <= 23 and minute <= 59
        r["EtaDate"] = day * 10000 + month * 100 if date_ok else 0
        r["EtaTime"] = hour * 10000 + minute * 100 if time_ok else 0
        if date_ok or time_ok:
            r["flags"].add("ETA")
        draught = uint(bits, 294, 8)
        if draught != 0:
            r["Draught"] = draught * 0.1
            r["flags"].add("DRAUGHT")
        rule_text(r, "Destination", "DEST", text(bits, 302, 20), 20)
    elif mtype == 9:
        alt = uint(bits, 38, 12)
        if alt < 4095:
            r["Altitude"] = alt
            r["flags"].add("ALTITUDE")
        rule_sog_acc_cog(r, uint(bits, 50, 10), 1.0, uint(bits, 60, 1), uint(bits, 116, 12))
        rule_position(r, sint(bits, 61, 28), sint(bits, 89, 27))
        rule_second(r, uint(bits, 128, 6))
    elif mtype in (18, 19):
        rule_sog_acc_cog(r, uint(bits, 46, 10), 0.1, uint(bits, 56, 1), uint(bits, 112, 12))
        rule_position(r, sint(bits, 57, 28), sint(bits, 85, 27))
        rule_heading(r, uint(bits, 124, 9))
        rule_second(r, uint(bits, 133, 6))
        if mtype == 19:
            rule_text(r, "Name", "NAME", text(bits, 143, 20), 20)
            rule_type_dim(r, uint(bits, 263, 8), uint(bits, 271, 30))
    elif mtype == 24:
        if uint(bits, 38, 2) == 0:
            rule_text(r, "Name", "NAME", text(bits, 40, 20), 20)
        else:
            # An auxiliary craft (98xxxxxxx) sends its mother ship's MMSI
            # where the dimensions stand.
            auxiliary = 980000000 <= r["MMSI"] <= 989999999
            rule_type_dim(r, uint(bits, 40, 8), 0 if auxiliary else uint(bits, 132, 30))
            rule_text(r, "CallSign", "CALLSIGN", text(bits, 90, 7), 7)
    return r


ORDER = ["MMSI", "LastMsg", "NavStatus", "RotValue", "RotRight", "Sog", "PosAccuracy", "Latitude", "Longitude",
         "Cog", "TrueHeading", "TimeStamp", "Altitude", "Name", "ShipType", "A", "B", "C", "D", "IMO",
         "CallSign", "EtaDate", "EtaTime", "Destination", "Draught"]


def record_line(r):
    fields = [repr(r[k]) if isinstance(r[k], float) else str(r[k]) for k in ORDER]
    fields.append("".join("1" if f in r["flags"] else "0" for f in FLAGS))
    return "\t".join(fields)


def main(seed, wanted):
    rng = random.Random(seed)
    makers = [lambda: enc_class_a(rng, 1), lambda: enc_class_a(rng, 2), lambda: enc_class_a(rng, 3),
              lambda: enc_type5(rng), lambda: enc_type9(rng), lambda: enc_type18(rng), lambda: enc_type19(rng),
              lambda: enc_type24(rng, False), lambda: enc_type24(rng, True)]
    written = 0
    seq = 0
    out = []
    while written < wanted:
        payload, fill = rng.choice(makers)().armour()
        seq = (seq + 1) % 10
        sentences = sentences_of(rng, payload, fill, seq)
        out.append("M %d" % len(sentences))
        out.extend("S " + s for s in sentences)
        out.append("R " + record_line(decode(payload, fill)))
        written += len(sentences)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
