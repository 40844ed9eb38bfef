#!/usr/bin/env python3
"""Checks the rows of a workstation's STAT table against sums made here.

Usage: stat_gio.py <data folder> <stat table name> <1|2> <year|all>
Reads movi, cate, tipi, costi and irpef with dbfread (raw field text, so
amounts stay exact decimals), classifies and sums the movements and the
hours per month (1) or per quarter (2), cumulates the taxable amount per
year and taxes it by bracket (the tax below each bracket computed here, not
read), then prints "ok <rows>" or one line per figure that differs.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP

from rawdbf import dec, table, text

CENT = Decimal("0.01")


def day(raw):
    t = raw.decode("ascii").strip()
    return (int(t[:4]), int(t[4:6]), int(t[6:8])) if t else (0, 0, 0)


def cents(value):
    return value.quantize(CENT, rounding=ROUND_HALF_UP)


def whole(value):
    return value.quantize(Decimal(1), rounding=ROUND_HALF_UP)


def brackets(irpef, year):
    rows = [r for r in irpef if int(dec(r["ANNO"])) == year]
    rows.sort(key=lambda r: dec(r["DA"]))
    out, below = [], Decimal(0)
    for r in rows:
        low, high, rate = dec(r["DA"]), dec(r["A"]), dec(r["ALIQUOTA"])
        if high == 0:
            high = Decimal(999999999)
        out.append((low, high, rate, below))
        below += cents((high - low) * rate / 100)
    return out


def tax(irpef, year, taxable):
    if taxable > 0:
        for low, high, rate, below in brackets(irpef, year):
            if low <= taxable <= high:
                due = below + cents((taxable - low) * rate / 100)
                return due, rate, cents(due / taxable * 100)
    return Decimal(0), Decimal(0), Decimal(0)


AMOUNTS = ("ENTRATE", "USCITE", "ENTRATE_ES", "USCITE_ES", "PRODUZIONE", "SCONTI",
           "COSTO1", "COSTO2")


def main():
    folder, stat_file, mode, which = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    year = None if which == "all" else int(which)
    movi, cate, tipi = table(folder, "movi"), table(folder, "cate"), table(folder, "tipi")
    costi, irpef = table(folder, "costi"), table(folder, "irpef")
    stat = table(folder, stat_file)

    blank = {"SEGNO": "", "FLGIMPO": "", "FLGCOSTO1": "", "FLGCOSTO2": ""}
    types = {int(dec(t["TRIF"])): {k: text(t[k]) for k in blank} for t in tipi}
    cats = {int(dec(c["CRIF"])): (int(dec(c["TRIF"])), text(c["FLG_CB"])) for c in cate}

    rows = {}

    def period(d):
        y, m, _ = d
        q = (m + 2) // 3 if m else 0
        key = (y, q, m if mode == 1 else 0)
        if key not in rows:
            rows[key] = dict({f: Decimal(0) for f in AMOUNTS}, ORE_1=0, ORE_2=0, CONTA=0,
                             ANNO=y, QUARTO=q, MESE=m)
        return rows[key]

    def movement_key(m):
        return (day(m["DATA"]), int(dec(m["CRIF"])))

    for m in sorted(movi, key=movement_key):
        d = day(m["DATA"])
        if year is not None and d[0] != year:
            continue
        r = period(d)
        trif, flg_cb = cats.get(int(dec(m["CRIF"])), (0, ""))
        t = types.get(trif, blank)
        sign, imp, amount = t["SEGNO"], t["FLGIMPO"], dec(m["IMPORTO"])
        if sign == "U" and imp != "N":
            if t["FLGCOSTO1"] == "S":
                r["COSTO1"] += amount
            if t["FLGCOSTO2"] == "S":
                r["COSTO2"] += amount
        g = flg_cb == "G"
        column = None
        if sign in ("E", "U") and imp in ("S", "N") and not g:
            column = {"E": "ENTRATE", "U": "USCITE"}[sign] + ("_ES" if imp == "N" else "")
        elif sign == "P":
            column = "PRODUZIONE"
        elif sign == "S":
            column = "SCONTI"
        if column:
            r[column] += amount
        r["CONTA"] += 1

    for c in sorted(costi, key=lambda c: day(c["DATA"])):
        d = day(c["DATA"])
        if year is not None and d[0] != year:
            continue
        r = period(d)
        r["ORE_1"] += int(dec(c["ORE_1"]))
        r["ORE_2"] += int(dec(c["ORE_2"]))

    running, last_year = Decimal(0), None
    for key in sorted(rows):
        r = rows[key]
        if r["ANNO"] != last_year:
            running, last_year = Decimal(0), r["ANNO"]
        r["IMPON"] = r["ENTRATE"] - r["USCITE"]
        running += r["IMPON"]
        r["IMPONPROGR"] = running
        due, marginal, average = tax(irpef, r["ANNO"], running)
        r["IRPEF_R"], r["P_IRPEF_R"], r["P_IRPEF_M"] = due, whole(marginal), whole(average)

    bad = []
    got = sorted(stat, key=lambda s: (int(dec(s["ANNO"])), int(dec(s["QUARTO"])),
                                      int(dec(s["MESE"]))))
    want = [rows[k] for k in sorted(rows)]
    if len(got) != len(want):
        bad.append(f"rows {len(got)} != {len(want)}")
    for s, r in zip(got, want):
        label = f"{r['ANNO']}/{r['QUARTO']}/{r['MESE']}"
        for field, value in r.items():
            have = dec(s[field])
            if have != value:
                bad.append(f"{label} {field} {have} != {value}")
    print("\n".join(bad) if bad else f"ok {len(want)}")


main()
