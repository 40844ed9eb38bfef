"""Recomputes the IRPEF brackets and the tax of taxable amounts with decimal
arithmetic, reading the table with dbfread.

Usage: irpef.py IRPEF.DBF YEAR:TAXABLE ...
Prints, per year found in the queries, "delta YEAR ok top A" (A the upper
bound of the highest bracket) when every stored
DELTA equals the tax of the brackets below it (summed exactly, then rounded
to the cent), else "delta YEAR stored ... expected ..."; then per query
"YEAR:TAXABLE tax marginal average" for the bracket holding the amount.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP

import dbfread

CENT = Decimal("0.01")


def cents(value):
    return Decimal(value).quantize(CENT, rounding=ROUND_HALF_UP)


def brackets(path, year):
    rows = [r for r in dbfread.DBF(path) if int(r["ANNO"] or 0) == year]
    return sorted(rows, key=lambda r: Decimal(str(r["DA"] or 0)))


def check(path, year):
    cumulated = Decimal(0)
    stored, expected, top = [], [], Decimal(0)
    for r in brackets(path, year):
        low, high = Decimal(str(r["DA"] or 0)), Decimal(str(r["A"] or 0))
        rate = Decimal(str(r["ALIQUOTA"] or 0))
        stored.append(cents(str(r["DELTA"] or 0)))
        expected.append(cents(max(cumulated, Decimal(0))))
        cumulated += (high - low) * rate / 100
        top = high
    if stored == expected:
        print("delta", year, "ok top", f"{top:.2f}")
    else:
        print("delta", year, "stored", *stored, "expected", *expected)


def tax(path, year, taxable):
    if taxable > 0:
        for r in brackets(path, year):
            low, high = Decimal(str(r["DA"] or 0)), Decimal(str(r["A"] or 0))
            if low <= taxable <= high:
                rate = Decimal(str(r["ALIQUOTA"] or 0))
                due = cents(Decimal(str(r["DELTA"])) + cents((taxable - low) * rate / 100))
                return due, rate, cents(due / taxable * 100)
    return Decimal(0), Decimal(0), Decimal(0)


def main():
    path = sys.argv[1]
    queries = [(int(y), Decimal(t)) for y, t in (q.split(":") for q in sys.argv[2:])]
    for year in sorted({y for y, _ in queries}):
        check(path, year)
    for year, taxable in queries:
        due, rate, average = tax(path, year, taxable)
        print(f"{year}:{taxable} {due:.2f} {rate:.2f} {average:.2f}")


main()
