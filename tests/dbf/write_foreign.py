"""Writes a dBASE III table with memo using python3-dbf, and the values it
wrote (tab-separated, one line per record) for the engine to compare.

Usage: write_foreign.py folder
"""
import datetime
import os
import sys

import dbf

folder = sys.argv[1]
path = os.path.join(folder, "foreign.dbf")
table = dbf.Table(path, "NOME C(12); IMPORTO N(9,2); NUM N(5,0); DATA D; OK L; NOTE M",
                  dbf_type="db3", codepage="cp437")
rows = [
    ("Citt\u00e0", 1234.5, 42, datetime.date(2024, 2, 29), True, "breve"),
    ("Rossi", -0.75, -3, None, False, "x" * 700),
    ("", 0, 0, datetime.date(1999, 12, 31), True, ""),
    ("Z" * 12, 999999.99, 99999, datetime.date(2000, 1, 1), False, "righe\r\ndue"),
]
table.open(dbf.READ_WRITE)
for r in rows:
    table.append(r)
table.close()
with open(os.path.join(folder, "foreign.txt"), "w", encoding="utf-8") as out:
    for name, imp, num, d, ok, note in rows:
        out.write("\t".join([
            name.rstrip(" "), f"{imp:.2f}", str(num), d.strftime("%Y%m%d") if d else "",
            "T" if ok else "F", note.replace("\r", "\\r").replace("\n", "\\n")]) + "\n")
