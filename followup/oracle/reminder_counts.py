"""The reminder counters of the quotes as an independent reader sees them:
one line "RIF CNTSOLLECI DPRSOLLECI" per quote (the date as yyyymmdd, "-"
when empty)."""
import sys

from dbfread import DBF

for r in DBF(sys.argv[1], encoding="cp437", char_decode_errors="replace"):
    d = r["DPRSOLLECI"]
    print("%d %d %s" % (r["RIF"], r["CNTSOLLECI"] or 0, d.strftime("%Y%m%d") if d else "-"))
