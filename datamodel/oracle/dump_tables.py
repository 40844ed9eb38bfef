# Prints tables as dbfread reads them: one TABLE line (name, version byte,
# memo file present), one FIELD line per field, one REC line per live record.
import os
import sys

from dbfread import DBF


def text(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "T" if v else "F"
    if hasattr(v, "isoformat"):
        return v.isoformat()
    return str(v).rstrip()


folder = sys.argv[1]
for name in sys.argv[2:]:
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        version = f.read(1)[0]
    memo = os.path.exists(path[:-4] + ".dbt") or os.path.exists(path[:-4] + ".DBT")
    table = DBF(path, encoding="cp437", char_decode_errors="strict")
    print("TABLE %s %02x %d" % (name, version, 1 if memo else 0))
    for f in table.fields:
        print("FIELD %s %s %d %d" % (f.name, f.type, f.length, f.decimal_count))
    for rec in table:
        print("REC " + "|".join(text(v) for v in rec.values()))
