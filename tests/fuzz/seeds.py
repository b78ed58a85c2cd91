#!/usr/bin/env python3
"""Writes the hand-made seed inputs of every fuzz target into
tests/fuzz/corpus/<target>/seed-*. The corpus folders also keep inputs that
fuzzing runs found worth keeping (scripts/fuzz merges them in); this script
only (re)writes the seeds. Input layouts are described in each target."""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_WWN = bytes.fromhex("500604843E4F1A2B")


def be16(v):
    return struct.pack(">H", v)


def be32(v):
    return struct.pack(">I", v)


def reply(payload, status=0):
    """One scripted vendor reply: status, 16-bit length, bytes."""
    return bytes([status]) + be16(len(payload)) + payload


def ct(subtype, payload=b"", code=0x8002, reason=0, explanation=0):
    """A CT response record: 16-byte preamble, then the payload."""
    pre = bytes([1, 0, 0, 0, 0xFA, subtype, 0, 0]) + be16(code) + bytes([0, 0, 0, reason, explanation, 0])
    return pre + payload


def name_field(text):
    raw = text.encode()
    return bytes([len(raw), 0, 0, 0]) + raw + b"\0" * ((-len(raw)) % 4)


def wwn(text):
    return bytes.fromhex(text)


def member(kind, value):
    if kind == 1:
        return bytes([1, 0, 0, 0]) + wwn(value)
    if kind == 2:
        domain, port = value
        return bytes([2, 0, 0, 0, domain]) + be16(port) + b"\0" * 5
    if kind == 3:
        return bytes([3, 0, 0, 0, 0]) + value.to_bytes(3, "big") + b"\0" * 4
    return bytes([kind, 0, 0, 0]) + b"\0" * 8


ZONE_SET = (name_field("zs1") + be32(2)
            + name_field("z1") + be32(3) + member(1, "210000E08B0A1B2C") + member(2, (1, 4)) + member(3, 0x010200)
            + name_field("zone_two") + be32(2) + member(9, None) + member(1, "5006048ACCC86A32"))
GIEL = be32(2) + wwn("100000051E000001") + bytes([0, 0, 0, 1]) + wwn("100000051E000002") + bytes([0, 0, 0, 2])
GFN = wwn("100000051E0000FF")
GPL = be32(2) + wwn("200000051E000011") + bytes([0, 1, 2, 1]) + wwn("200000051E000012") + bytes([0, 1, 2, 1])
GAPNL = be32(2) + wwn("210000E08B0A1B2C") + wwn("5006048ACCC86A32")
NAMES = be32(1) + name_field("zs1") + be32(2)
NO_ACTIVE = ct(3, code=0x8001, reason=0x09, explanation=0x11)


def inquiry(byte0, vendor, product, revision="5773"):
    data = bytearray(36)
    data[0] = byte0
    # latin-1: one byte per character, so that seeds can carry any byte.
    data[8:16] = vendor.ljust(8).encode("latin-1")
    data[16:32] = product.ljust(16).encode("latin-1")
    data[32:36] = revision.ljust(4).encode("latin-1")
    return bytes(data)


def vpd80(serial):
    return bytes([0, 0x80, 0, len(serial)]) + serial.encode("latin-1")


def vpd83(*descriptors):
    body = b""
    for codeset, idtype, ident in descriptors:
        body += bytes([codeset, idtype, 0, len(ident)]) + ident
    return bytes([0, 0x83, 0, len(body)]) + body


def report_luns(*luns):
    body = b"".join(luns)
    return be32(len(body)) + be32(0) + body


def capacity(last, block):
    return be32(last) + be32(block)


SENSE_ILLEGAL = bytes([0x70, 0, 5, 0, 0, 0, 0, 10] + [0] * 4 + [0x25, 0] + [0] * 4)
LUN0 = bytes(8)
LUN1 = bytes([0, 1, 0, 0, 0, 0, 0, 0])


def fcp_entry(osname, lun_bytes):
    # HBA_FCPSCSIENTRY on x86-64: 304 bytes, padded before FcpId and FcpLun.
    scsi = osname.encode().ljust(256, b"\0") + struct.pack("<III", 0, 1, 0) + bytes(4)
    fcp = struct.pack("<I", 0x010400) + wwn("5006048ACCC86A00") + TARGET_WWN + bytes(4) + lun_bytes
    return scsi + fcp


def lun_probe(symmetrix):
    """Replies of one LUN after REPORT LUNS: INQUIRY, two pages, capacity."""
    std = inquiry(0, "EMC", "SYMMETRIX") if symmetrix else inquiry(0, "DGC", "RAID 5")
    pages = [vpd80("86A32100"), vpd83((1, 3, bytes.fromhex("60060480000190100520533030303141")))]
    if not symmetrix:
        pages.reverse()
    return reply(std) + reply(pages[0]) + reply(pages[1]) + reply(capacity(17677439, 512))


def zone_set_input(level, zs_name, zones):
    out = bytes([level]) + be16(len(zs_name)) + zs_name.encode() + bytes([len(zones)])
    for zname, members in zones:
        out += be16(len(zname)) + zname.encode() + bytes([len(members)])
        for m in members:
            out += m
    return out


def host_zone_set_input(level, has_name, zs_name, zones):
    def text(t):
        raw = t.encode() if isinstance(t, str) else t
        return be16(len(raw)) + raw
    out = bytes([level, 1 if has_name else 0]) + text(zs_name) + bytes([len(zones)])
    for zname, members in zones:
        out += text(zname) + bytes([len(members)])
        for m in members:
            out += text(m)
    return out


def lun_entries(n, entry=LUN0):
    return entry * n


SEEDS = {
    "unum": [b"\x00\x08200000E08B0A1B2C", b"\x02\x040x1F", b"\x10\x08short", b"\x00\x09ffffffffff"],
    "wwn_text": [b"\x00\x00210000E08B0A1B2C", b"\x01\x04010200", b"\x00\x0321 00 e0 8b 0a 1b 2c",
                 b"\x01\x00^10200", b"\x00\x1021000"],
    "zone_member_text": [b"210000E08B0A1B2C", b"1~4", b"^10200", b"1~4^2", b"~", b"^", b"255~65535"],
    "inband_option": [b"DEBUGLEVEL=2", b"INBANDDISCOVERYSTATE=OFF", b"INBANDDISCOVERYSTATE=ON", b"=", b"KEY=",
                      b"==DEBUGLEVEL==7", b"DEBUGLEVEL=99999999999"],
    "conf_line": [b"qlogic\t/usr/lib/libqlsdm.so\n", b"# comment\n", b"name /path/lib.so\n", b"a \t b\n",
                  b"n" * 70 + b"\t/p\n", b"n\t/" + b"p" * 300 + b"\n"],
    "vendor_list": [
        b"ok\t/fuzz/ok.so\n",
        b"ok\t/fuzz/ok.so\ntwo\t/fuzz/two.so\n",
        b"".join(b"%s\t/fuzz/%s.so\n" % (n, n) for n in
                 [b"ok", b"regfail", b"ver0", b"ver2", b"loadfail", b"noversion", b"noload", b"nofree",
                  b"nocount", b"noname", b"noopen", b"huge", b"fill", b"handle0", b"noreg", b"notlib",
                  b"absent", b"two"]),
        b"".join(b"ok%d\t/fuzz/ok.so\n" % i for i in range(34)),
        b"# comment\n\nok /fuzz/ok.so\r\nlong\t/" + b"x" * 300 + b"\n",
    ],
    "ct_response": [
        bytes([0, 2]) + reply(ct(1, GIEL)) + reply(ct(1, GFN)),
        bytes([1, 2]) + reply(ct(1, GIEL)),
        bytes([2, 2]) + reply(ct(1, GPL)),
        bytes([3, 2]) + reply(ct(1, GAPNL)),
        bytes([4, 2]) + reply(ct(1, bytes([0, 1, 0, 0]))),
        bytes([5, 2]) + reply(ct(2, bytes([0, 1, 2, 0]))) + reply(ct(2, wwn("200000E08B0A1B2C"))),
        bytes([6, 2]) + reply(ct(2, wwn("200000E08B0A1B2C"))),
        bytes([7, 6]) + reply(ct(3, ZONE_SET)),
        bytes([7, 2]) + reply(NO_ACTIVE),
        bytes([8, 2]) + reply(ct(3, NAMES)) + reply(ct(3, ZONE_SET)),
        bytes([9, 2]) + reply(ct(3, ZONE_SET)),
        bytes([10, 2]) + reply(ct(3)),
        bytes([11, 6]) + reply(ct(1, GIEL)) + reply(ct(1, GFN)) + reply(ct(3, ZONE_SET)),
        bytes([11, 1]) + reply(ct(1, GIEL)) + reply(b"", status=1),
        # Lists whose count just fits the payload after the count word, and
        # one entry more than fits.
        bytes([1, 1]) + reply(ct(1, be32(341) + bytes(12 * 341))),
        bytes([1, 1]) + reply(ct(1, be32(342) + bytes(12 * 341))),
        bytes([3, 1]) + reply(ct(1, be32(511) + bytes(8 * 511))),
        bytes([3, 1]) + reply(ct(1, be32(512) + bytes(8 * 511))),
    ],
    "zone_set_roundtrip": [
        zone_set_input(2, "zs1", [("z1", [bytes([0]) + wwn("210000E08B0A1B2C"), bytes([1, 1]) + be16(4),
                                          bytes([2]) + be32(0x010200)]),
                                  ("z2", [bytes([3, 16]) + b"5006048ACCC86A32", bytes([3, 3]) + b"1~4",
                                          bytes([3, 6]) + b"^10200"])]),
        zone_set_input(0, "x" * 256, [("z", [])]),
        zone_set_input(0, "big", [("z%d" % i, [bytes([1, 1]) + be16(i)] * 40) for i in range(10)]),
        # Either side of the 4096-byte payload: 20 zones, 320 members take
        # 4092 bytes, one member more takes 4104.
        zone_set_input(0, "zs", [("z%02d" % i, [bytes([1, 1]) + be16(i)] * 16) for i in range(20)]),
        zone_set_input(0, "zs", [("z%02d" % i, [bytes([1, 1]) + be16(i)] * (17 if i == 19 else 16))
                                 for i in range(20)]),
    ],
    "ct_decoder": [
        # Entry sizes 12 (interconnect elements, port lists) and 8 (attached ports).
        bytes([3 * 12, 2]) + GIEL,
        bytes([3 * 12, 2]) + GPL,
        bytes([3 * 8, 2]) + GAPNL,
        bytes([3 * 7, 2]) + GAPNL,
        bytes([3 * 12, 0]) + be32(341) + bytes(12 * 341),
        bytes([3 * 12, 0]) + be32(341) + bytes(12 * 341 - 1),
        bytes([3 * 8, 0]) + be32(0xFFFFFFFF),
        bytes([1, 6]) + ZONE_SET,
        bytes([1, 0]) + ZONE_SET[:-1],
        bytes([1, 0]) + name_field("zs") + be32(1) + name_field("z") + be32(0x7FFFFFFF),
        bytes([2, 2]) + NAMES,
        bytes([2, 0]) + be32(2) + name_field("zs1") + be32(0) + name_field("zs2"),
    ],
    "host_zone_set": [
        host_zone_set_input(2, True, "zs1", [("z1", ["210000E08B0A1B2C", "1~4", "^10200"]),
                                             ("z2", ["5006048ACCC86A32", "1~4^2"])]),
        host_zone_set_input(0, False, "zs1", [("z1", ["210000E08B0A1B2C"])]),
        host_zone_set_input(0, True, "x" * 256, [("z", [])]),
        host_zone_set_input(6, True, "zs", [("z\xc3\xa9", [b"\xff\xfe", "", "~", "^"])]),
        # Either side of the 4096-byte payload: 20 zones, 320 members take
        # 4092 bytes, one member more takes 4104.
        host_zone_set_input(0, True, "zs", [("z%02d" % i, ["1~%d" % i] * 16) for i in range(20)]),
        host_zone_set_input(0, True, "zs", [("z%02d" % i, ["1~%d" % i] * (17 if i == 19 else 16))
                                            for i in range(20)]),
    ],
    "report_luns": [
        bytes([0]) + report_luns(LUN0, LUN1),
        bytes([1]) + report_luns(LUN0, LUN1),
        bytes([0]) + be32(0) + be32(0) + bytes(1016),
        bytes([0]) + be32(8 * 300) + be32(0) + lun_entries(127),
        bytes([0]) + be32(8 * 128) + be32(0) + lun_entries(127),
        bytes([0]) + be32(16) + be32(0) + bytes.fromhex("4001000000000000") + LUN1,
        bytes([0]) + be32(8) + be32(0) + LUN0[:7],
        bytes([0]) + be32(8)[:3],
        bytes([1]),
    ],
    "java_string": [b"EMC", b"SYMMETRIX", b"caf\xc3\xa9", b"\xff\xfe", b"\xe2\x82", b"\xc0\x80", b"\xed\xa0\x80",
                    b"\xf0\x9f\x98\x80", b"\xc1\x81", b"\xc0\xbf", b"\xe0\x80\x80", b"\xe0\x9f\xbf", b"\xe0\xa0\x80",
                    b"\xc2\x80"],
    "scsi_reply": [
        bytes([0, 0]) + inquiry(0, "EMC", "SYMMETRIX"),
        bytes([0x10, 0]) + inquiry(0, "DGC", "RAID 5"),
        bytes([1, 0]) + vpd80("86A32100"),
        bytes([1, 1]) + vpd83((1, 3, bytes.fromhex("60060480000190100520533030303141")), (2, 1, b"EMC SN 42")),
        bytes([1, 2]) + bytes([0, 0, 0, 3, 0, 0x80, 0x83]),
        bytes([1, 3]) + bytes([0, 0x82, 0, 8, 6]) + b"ascii\0",
        bytes([2, 0]) + capacity(17677439, 512),
        bytes([3, 0]) + SENSE_ILLEGAL,
        bytes([3, 0]) + bytes([0x70, 0, 6, 0, 0, 0, 0, 24]) + bytes(24),
    ],
    "lun_discovery": [
        bytes([2, 0]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(report_luns(LUN0, LUN1))
        + lun_probe(True) + lun_probe(True),
        bytes([3, 0]) + reply(inquiry(0x7F, "", "")) + reply(report_luns(LUN1)) + lun_probe(False),
        bytes([2, 0]) + reply(inquiry(0, "DGC", "RAID 5")) + reply(SENSE_ILLEGAL, status=1),
        bytes([2, 0]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(be32(8 * 200) + be32(0) + LUN0 * 127)
        + reply(be32(8 * 200) + be32(0) + LUN0 * 200) + lun_probe(True),
        # More entries announced than the first reply holds, and the second
        # REPORT LUNS fails: only the 127 entries held are examined.
        bytes([2, 0]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(be32(8 * 200) + be32(0) + LUN0 * 127)
        + reply(SENSE_ILLEGAL, status=1) + lun_probe(True),
        # One entry more than the first reply holds, the second REPORT LUNS fails.
        bytes([2, 0]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(be32(8 * 128) + be32(0) + LUN0 * 127)
        + reply(SENSE_ILLEGAL, status=1) + lun_probe(True),
        bytes([2, 2]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(report_luns(LUN0)) + lun_probe(True),
        bytes([2, 2]) + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(report_luns(LUN0))
        + reply(inquiry(0, "EM\xc3", "SYM\xff\xe2\x82")) + reply(vpd80("86\xc3\xa9")) + reply(vpd83((2, 1, b"\xed\xa0")))
        + reply(capacity(1, 512)),
        bytes([6, 3]) + reply(be32(2), status=7) + reply(be32(2) + fcp_entry("/dev/sdb", LUN0)
                                                         + fcp_entry("/dev/sdc", LUN1))
        + reply(inquiry(0, "EMC", "SYMMETRIX")) + reply(report_luns(LUN0, LUN1)) + lun_probe(True) + lun_probe(True),
    ],
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.startswith("seed-"):
                os.remove(os.path.join(folder, old))
        for data in seeds:
            name = "seed-" + hashlib.sha1(data).hexdigest()[:12]
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
