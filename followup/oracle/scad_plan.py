"""Checks the due dates of an instalment plan as an independent reader sees them.

usage: scad_plan.py SCAD.DBF CRIF AMOUNT COUNT PERIOD START TODAY NOTE
START and TODAY as yyyy-mm-dd. Prints "ok N" (N rows read) or what differs.
"""
import sys
from datetime import date
from decimal import Decimal, ROUND_HALF_UP

import dbfread
from dateutil.relativedelta import relativedelta

path, crif, amount, count, period, start, today, note = sys.argv[1:9]
crif, count, period = int(crif), int(count), int(period)
start, today = date.fromisoformat(start), date.fromisoformat(today)

expected = []
due = start
each = (Decimal(amount) / count).quantize(Decimal("0.01"), ROUND_HALF_UP) if count else None
for k in range(1, count + 1):
    text = ("%dº rata:%s" % (k, note)).rstrip()
    expected.append((crif, due, each, text.encode("cp437"), today))
    due = due + relativedelta(months=+period)

got = []
for r in dbfread.DBF(path, encoding="cp437", raw=True):
    got.append((int(r["CRIF"]), date(int(r["DATA"][:4]), int(r["DATA"][4:6]), int(r["DATA"][6:8])),
                Decimal(r["IMPORTO"].decode().strip()), r["NOTE"].rstrip(b" "),
                date(int(r["DATA_INS"][:4]), int(r["DATA_INS"][4:6]), int(r["DATA_INS"][6:8]))))

if got != expected:
    print("expected", expected)
    print("got     ", got)
else:
    print("ok", len(got))
