"""Checks a table written by the engine with an independent reader.

Usage: check_written.py table.dbf expected.txt

expected.txt holds one line per record: recno, deleted flag and the field
values, tab-separated; then lines "ORDER<TAB>key form<TAB>recno recno ..."
with the engine's index walks. The records are read with dbfread; every
index walk must equal Python's sort of the keys computed from those values.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP

from dbfread import DBF


def canon(field, value):
    if value is None:
        return ""
    if field.type == "N":
        return format(Decimal(str(value)).quantize(Decimal(1).scaleb(-field.decimal_count)), "f")
    if field.type == "D":
        return value.strftime("%Y%m%d")
    if field.type == "L":
        return "T" if value else "F"
    if field.type == "C":
        return value.rstrip(" ")
    return value.replace("\r", "\\r").replace("\n", "\\n")


def text_str(value, width, decimals):
    q = Decimal(str(value or 0)).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    s = format(q, "f").rjust(width)
    return "*" * width if len(s) > width else s


def key_of(form, rec, fields):
    """The key of one record for the key forms the test uses (UPPER: ASCII letters only)."""
    width = {f.name: f.length for f in fields}
    decs = {f.name: f.decimal_count for f in fields}
    kind, _, arg = form.partition(":")
    if kind == "upper_left":
        name, n = arg.split(",")
        return (rec[name] or "").ljust(width[name])[: int(n)].encode("cp437").upper()
    if kind == "number":
        return float(rec[arg] or 0)
    if kind == "date":
        d = rec[arg]
        return d.strftime("%Y%m%d") if d else ""
    if kind == "str_str":
        a, b = arg.split(",")
        return (text_str(rec[a], width[a], 0) + text_str(rec[b], width[b], 0)).encode("cp437")
    if kind == "dtos_str":
        a, b = arg.split(",")
        d = rec[a].strftime("%Y%m%d") if rec[a] else "        "
        return (d + text_str(rec[b], width[b], 0)).encode("cp437")
    if kind == "str3":
        name, w, dec = arg.split(",")
        return text_str(rec[name], int(w), int(dec)).encode("cp437")
    if kind == "right_left":
        name, r, l = arg.split(",")
        v = (rec[name] or "").ljust(width[name])
        return (v[len(v) - int(r):] + v[: int(l)]).encode("cp437")
    raise ValueError(form)


def main():
    table, expected = sys.argv[1], sys.argv[2]
    dbf = DBF(table, encoding="cp437", load=True, ignore_missing_memofile=False, char_decode_errors="strict")
    # dbfread separates deleted records; put them back in file order.
    rows = {}
    live = iter(dbf.records)
    deleted = iter(dbf.deleted)
    with open(table, "rb") as f:
        raw = f.read()
    header_len = int.from_bytes(raw[8:10], "little")
    rec_len = int.from_bytes(raw[10:12], "little")
    total = int.from_bytes(raw[4:8], "little")
    for i in range(total):
        flag = raw[header_len + i * rec_len : header_len + i * rec_len + 1]
        rows[i + 1] = (True, next(deleted)) if flag == b"*" else (False, next(live))
    errors = []
    with open(expected, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    n_records = 0
    for line in lines:
        parts = line.split("\t")
        if parts[0] == "ORDER":
            form, walk = parts[1], [int(x) for x in parts[2].split()]
            keyed = sorted(rows, key=lambda r: (key_of(form, rows[r][1], dbf.fields), r))
            if keyed != walk:
                errors.append(f"order {form}: engine {walk[:20]} python {keyed[:20]}")
            continue
        n_records += 1
        recno, flag, values = int(parts[0]), parts[1] == "*", parts[2:]
        got_flag, rec = rows[recno]
        got = [canon(f, rec[f.name]) for f in dbf.fields]
        if got_flag != flag or got != values:
            errors.append(f"record {recno}: engine {flag} {values} dbfread {got_flag} {got}")
    if n_records != total or len(dbf.records) + len(dbf.deleted) != total:
        errors.append(f"{total} records read, {n_records} expected")
    for e in errors[:20]:
        print(e)
    sys.exit(1 if errors else 0)


main()
