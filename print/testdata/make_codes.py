#!/usr/bin/env python3
"""Writes a printer-code file (memory-variable format) for the tests.

usage: make_codes.py OUT ENTRY... [--truncate N]
  C:NAME=TEXT   a text variable holding TEXT
  N:NAME=NUM    a number variable (IEEE double)
  L:NAME=0|1    a logical variable
  X:NAME        an entry of an unknown type letter
  LONG:NAME     a text entry whose length runs past the end of the file
--truncate N cuts the file to N bytes.
"""
import struct
import sys


def header(name, type_letter, length=0, decimals=0):
    raw = name.encode('ascii')[:10]
    return struct.pack('<11sB4xBB14x', raw, type_letter, length & 0xFF,
                       (length >> 8) & 0xFF if type_letter == 0xC3 else decimals)


def main(argv):
    out, entries, truncate = argv[1], [], None
    args = iter(argv[2:])
    for arg in args:
        if arg == '--truncate':
            truncate = int(next(args))
            continue
        kind, _, entry = arg.partition(':')
        name, _, value = entry.partition('=')
        if kind == 'C':
            data = value.encode('latin-1') + b'\0'
            entries.append(header(name, 0xC3, len(data)) + data)
        elif kind == 'N':
            entries.append(header(name, 0xCE, 16, 2) + struct.pack('<d', float(value)))
        elif kind == 'L':
            entries.append(header(name, 0xCC, 1) + bytes([int(value)]))
        elif kind == 'X':
            entries.append(header(name, 0xC1, 4) + b'abcd')
        elif kind == 'LONG':
            entries.append(header(name, 0xC3, 60000) + b'027')
        else:
            raise SystemExit('unknown entry ' + arg)
    blob = b''.join(entries) + b'\x1a'
    if truncate is not None:
        blob = blob[:truncate]
    with open(out, 'wb') as f:
        f.write(blob)


if __name__ == '__main__':
    main(sys.argv)
