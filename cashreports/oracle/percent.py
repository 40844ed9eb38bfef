#!/usr/bin/env python3
"""Checks the breakdown figures stored in TIPI or CATE against sums made here.

Usage: percent.py <data folder> <tipi|cate> <year>
Reads movi, tipi and cate with dbfread (raw field text, so amounts stay
exact decimals), computes every row's year and all-time sums, the totals of
the rows that count for tax and their shares, and prints "ok <rows>
<divisor>" or one line per figure that differs.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP

from rawdbf import dec, table, text


def year_of(raw):
    t = raw.decode("ascii").strip()
    return int(t[:4]) if t else None


def share(part, whole):
    if whole == 0:
        return Decimal(0)
    return (Decimal(100) * part / whole).quantize(Decimal("0.1"), rounding=ROUND_HALF_UP)


def main():
    folder, kind, year = sys.argv[1], sys.argv[2], int(sys.argv[3])
    movi, tipi, cate = table(folder, "movi"), table(folder, "tipi"), table(folder, "cate")
    years = [year_of(m["DATA_PAG"]) for m in movi if year_of(m["DATA_PAG"])]
    divisor = max(1, max(years) - min(years) + 1) if years else 1
    types = {int(dec(t["TRIF"])): t for t in tipi}
    cat_type = {int(dec(c["CRIF"])): int(dec(c["TRIF"])) for c in cate}

    def sums(selected):
        y = a = Decimal(0)
        for m in movi:
            if selected(int(dec(m["CRIF"]))):
                amount = dec(m["IMPORTO"])
                a += amount
                if year_of(m["DATA_PAG"]) == year:
                    y += amount
        return y, a

    rows = []
    if kind == "tipi":
        for t in tipi:
            trif = int(dec(t["TRIF"]))
            y, a = sums(lambda crif: cat_type.get(crif) == trif)
            rows.append((t, text(t["SEGNO"]), text(t["FLGIMPO"]), y, a))
        places = Decimal("0.01")
    else:
        for c in cate:
            crif = int(dec(c["CRIF"]))
            ty = types.get(int(dec(c["TRIF"])))
            segno = text(ty["SEGNO"]) if ty else ""
            flg = text(ty["FLGIMPO"]) if ty else ""
            y, a = sums(lambda k: k == crif)
            rows.append((c, segno, flg, y, a))
        places = Decimal("1")

    totals = {}
    for _, segno, flg, y, a in rows:
        if flg == "S" and segno in "EU" and segno:
            ty, ta = totals.get(segno, (Decimal(0), Decimal(0)))
            totals[segno] = (ty + y, ta + a)

    bad = []
    for row, segno, flg, y, a in rows:
        code = text(row["TRIF" if kind == "tipi" else "CRIF"])
        counted = flg == "S" and segno in ("E", "U")
        ty, ta = totals.get(segno, (Decimal(0), Decimal(0)))
        expected = {
            "IMPO_A": y.quantize(places, rounding=ROUND_HALF_UP),
            "IMPO_T": a.quantize(places, rounding=ROUND_HALF_UP),
            "PERC_A": share(y, ty) if counted else Decimal(0),
            "PERC_T": share(a, ta) if counted else Decimal(0),
        }
        for field, want in expected.items():
            got = dec(row[field])
            if got != want:
                bad.append(f"{code} {field} {got} != {want}")
    print("\n".join(bad) if bad else f"ok {len(rows)} {divisor}")


main()
