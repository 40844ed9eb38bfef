#!/usr/bin/env python3
"""Writes the hostile templates of regressions/xlsx: the seed book of
corpus/xlsx with one part made to pass a bound of the reader. Each is a few
kilobytes and would take the reader far past any memory a template needs.

    make_xlsx_regressions.py [FUZZ_FOLDER]
"""
import os
import struct
import sys
import zipfile
import zlib

MIB = 1 << 20


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def archive(entries, extra_names=None):
    """A ZIP of (name, data) deflated; extra_names maps the name of an entry
    to more central directory records for that same entry's local header
    (names of the same length, as the reader's library checks that)."""
    out = bytearray()
    central = bytearray()
    count = 0
    for name, data in entries:
        raw = name.encode()
        packed = deflate(data)
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed),
                           len(data), len(raw), 0) + raw + packed
        for alias in [raw] + [n.encode() for n in (extra_names or {}).get(name, [])]:
            assert len(alias) == len(raw)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc,
                                   len(packed), len(data), len(alias), 0, 0, 0, 0, 0,
                                   offset) + alias
            count += 1
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start, 0)
    return bytes(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with zipfile.ZipFile(os.path.join(folder, "corpus/xlsx/book.xlsx")) as z:
        book = [(i.filename, z.read(i)) for i in z.infolist()]

    def with_part(name, data):
        return [(n, data if n == name else d) for n, d in book]

    made = {
        # Shared strings nested far deeper than any book: a reader that
        # recurses by depth runs out of stack.
        "rejected-deep-shared-strings.xlsx": archive(with_part(
            "xl/sharedStrings.xml",
            b'<?xml version="1.0" encoding="UTF-8"?>'
            b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si>' +
            b"<r>" * 70000 + b"<t>x</t>" + b"</r>" * 70000 + b"</si></sst>")),
        # Three entries, each well under any bound of one entry, that
        # inflate to 33 MiB together.
        "rejected-inflates-past-bound.xlsx": archive(
            book + [("xl/media/image%d.bin" % i, bytes(11 * MIB)) for i in range(3)]),
        # One entry of 8 MiB that the central directory names a hundred
        # times: read each time, 800 MiB.
        "rejected-repeated-entry.xlsx": archive(
            book + [("xl/media/image000.bin", bytes(8 * MIB))],
            {"xl/media/image000.bin": ["xl/media/image%03d.bin" % i for i in range(1, 100)]}),
        # A sheet of 8 MiB holding two million empty elements: the tree of
        # them takes some hundred bytes each.
        "rejected-many-elements.xlsx": archive(with_part(
            "xl/worksheets/sheet1.xml",
            b'<?xml version="1.0" encoding="UTF-8"?>'
            b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            b"<sheetData/>" + b"<a/>" * 2000000 + b"</worksheet>")),
        # Just under the bound of elements (6 KiB packed): opened, and the
        # most memory a template of elements makes the reader take.
        "accepted-elements-just-under-bound.xlsx": archive(with_part(
            "xl/worksheets/sheet1.xml",
            b'<?xml version="1.0" encoding="UTF-8"?>'
            b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            b"<sheetData/>" + b"<a/>" * 990000 + b"</worksheet>")),
    }
    for name, data in made.items():
        with open(os.path.join(folder, "regressions/xlsx", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
