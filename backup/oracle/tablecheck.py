#!/usr/bin/env python3
"""Reads a table (and its memo file) taken out of a backup with dbfread,
independently of the program, and prints one line: the record count the
header gives, the records read, and how many records are not whole: the
test's writer puts one letter all along NOME, and one letter all along a
note, so a record read half-way through a write, or pointing to a note the
memo file does not hold, shows as a mix.

usage: tablecheck.py TABLE.dbf"""
import sys

from dbfread import DBF


def main():
    table = DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict",
                ignore_missing_memofile=False)
    header = table.header.numrecords
    read = 0
    broken = 0
    for record in table:
        read += 1
        name = record["NOME"].strip()
        note = record["NOTE"] or ""
        if len(set(name)) > 1 or len(set(note)) > 1:
            broken += 1
    for record in table.deleted:
        read += 1
    print("header=%d read=%d broken=%d" % (header, read, broken))


if __name__ == "__main__":
    main()
