#!/usr/bin/env python3
"""Sonar recordings on a card: list one, or make one (damaged ones too).

A recording is RECORD/R<nnnnn>.DAT (the 64-byte header) beside the folder
RECORD/R<nnnnn>/ holding per beam b the data file B<bbb>.SON and the index
file B<bbb>.IDX. Every number is big-endian.

  sonar_recording.py list R00001.DAT
      one line "header name=value ..." then one line "ping name=value ..."
      per record of every beam, in file order (beam 0 first).
  sonar_recording.py make R00001.DAT SPEC
      writes a recording; SPEC is "beam:time_ms:samples[:damage],..." with
      damage one of magic (a wrong magic), beam7 (beam 7 in the record),
      cut (the record cut short, the last one of its file only).
"""
import os
import struct
import sys

HEADER = struct.Struct(">BBBBIII" "BBHIii12s" "IIIII")
MAGIC = b"\xc0\xde\xab"
END_TAG = 0x21
# Field numbers of the tags the unit writes, with their names.
FIELDS = {
    0: "index", 1: "time", 2: "longitude", 3: "latitude", 4: "heading",
    5: "speed", 6: "ppi", 7: "depth", 16: "beam", 17: "transducer",
    18: "frequency", 19: "cycles", 20: "power", 21: "sample_period",
    22: "noise", 23: "peak_noise", 32: "samples",
}
SIGNED = {"longitude", "latitude"}


def read_header(data):
    if len(data) < HEADER.size:
        return None
    (version, water, battery, valid, model, temperature, pressure,
     status, icon, depth, date_time, x, y, name,
     pings, total, size, first_period, mask) = HEADER.unpack_from(data)
    return {
        "version": version, "water_type": water, "battery": battery,
        "position_valid": valid, "model": model, "temperature": temperature,
        "pressure": pressure, "date_time": date_time, "x": x, "y": y,
        "name": name.split(b"\0", 1)[0].decode("latin-1"),
        "pings": pings, "total_ms": total, "ping_bytes": size,
        "first_period_ms": first_period, "beam_mask": mask,
    }


def value_size(tag):
    return (0, 1, 4, 8)[tag >> 6]


def read_record(data, offset):
    """The fields of the record at offset and its length, or (None, why)."""
    if data[offset:offset + 3] != MAGIC or len(data) < offset + 4:
        return None, "magic"
    fields = {"simulated": 1 if data[offset + 3] == 0x20 else 0}
    pos = offset + 4
    while True:
        if pos >= len(data):
            return None, "short"
        tag = data[pos]
        pos += 1
        if tag == END_TAG:
            break
        n = value_size(tag)
        if pos + n > len(data):
            return None, "short"
        raw = data[pos:pos + n]
        pos += n
        name = FIELDS.get(tag & 0x3F)
        if name is None:
            continue
        if n == 4:
            fields[name] = struct.unpack(">i" if name in SIGNED else ">I", raw)[0]
        elif n == 1:
            fields[name] = raw[0]
    count = fields.get("samples", 0)
    if pos + count > len(data):
        return None, "short"
    return fields, pos + count - offset


def list_recording(dat_path, out):
    with open(dat_path, "rb") as f:
        header = read_header(f.read())
    if header is None:
        out.write("header empty\n")
    else:
        out.write("header " + " ".join("%s=%s" % kv for kv in header.items()) + "\n")
    folder = dat_path.rsplit(".", 1)[0]
    for beam in range(5):
        son = os.path.join(folder, "B%03d.SON" % beam)
        idx = os.path.join(folder, "B%03d.IDX" % beam)
        if not (os.path.exists(son) and os.path.exists(idx)):
            continue
        data = open(son, "rb").read()
        index = open(idx, "rb").read()
        for i in range(0, len(index) - 7, 8):
            time, offset = struct.unpack_from(">II", index, i)
            fields, length = read_record(data, offset)
            if fields is None:
                out.write("bad file=%d offset=%d why=%s\n" % (beam, offset, length))
                continue
            out.write("ping file=%d offset=%d index_time=%d bytes=%d " % (beam, offset, time, length) +
                      " ".join("%s=%s" % kv for kv in fields.items()) + "\n")


def record_bytes(beam, index, time, samples, simulated=False):
    head = bytearray(MAGIC + (b" " if simulated else b"!"))
    for tag, value in ((0x80, index), (0x81, time), (0x82, -1000 & 0xFFFFFFFF),
                       (0x83, 2000), (0x84, 0), (0x85, 0), (0x86, 0), (0x87, 0)):
        head += struct.pack(">BI", tag, value)
    head += struct.pack(">BBBB", 0x50, beam, 0x51, 3)
    head += struct.pack(">BI", 0x92, 83000 if beam == 0 else 200000)
    head += struct.pack(">BBBB", 0x53, 0, 0x54, 1)
    head += struct.pack(">BI", 0x95, 25)
    head += struct.pack(">BBBB", 0x56, 0, 0x57, 0)
    head += struct.pack(">BI", 0xA0, samples)
    head.append(END_TAG)
    assert len(head) == 72
    return bytes(head) + bytes((index + i) & 0xFF for i in range(samples))


def make_recording(dat_path, spec):
    folder = dat_path.rsplit(".", 1)[0]
    os.makedirs(folder, exist_ok=True)
    files = {}
    mask = 0
    last = 0
    times = []
    for index, item in enumerate(p for p in spec.split(",") if p):
        parts = item.split(":")
        beam, time, samples = int(parts[0]), int(parts[1]), int(parts[2])
        damage = parts[3] if len(parts) > 3 else ""
        record = bytearray(record_bytes(7 if damage == "beam7" else beam, index, time, samples))
        if damage == "magic":
            record[0] = 0
        if damage == "cut":
            record = record[:len(record) // 2]
        son, idx = files.setdefault(beam, (bytearray(), bytearray()))
        idx += struct.pack(">II", time, len(son))
        son += record
        mask |= 1 << beam
        last = 72 + samples
        times.append(time)
    for beam, (son, idx) in files.items():
        open(os.path.join(folder, "B%03d.SON" % beam), "wb").write(son)
        open(os.path.join(folder, "B%03d.IDX" % beam), "wb").write(idx)
    name = (os.path.basename(folder) + ".SON").encode()
    header = HEADER.pack(193, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1000, 2000, name,
                         len(times), times[-1] if times else 0, last,
                         times[1] if len(times) > 1 else 0, mask)
    open(dat_path, "wb").write(header)


def main(argv):
    if len(argv) == 3 and argv[1] == "list":
        list_recording(argv[2], sys.stdout)
        return 0
    if len(argv) == 4 and argv[1] == "make":
        make_recording(argv[2], argv[3])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
