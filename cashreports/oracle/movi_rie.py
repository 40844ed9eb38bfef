#!/usr/bin/env python3
"""Rebuilds the bank and cash summary from the tables as dbfread reads them
and compares it, page by page and line by line, with the print file.

Usage: movi_rie.py FOLDER PRINTFILE DATE_FIELD FROM TO CRIF TRIF
DATE_FIELD is DATA, DATA_PAG or DATA_EST; FROM and TO are yyyymmdd or "-"
for no limit; CRIF and TRIF 0 for no filter. Prints "ok <pages> <alerts>"
(the alerts being the movements added by no account), "none <alerts>" when
nothing is to be printed and no print file exists, or the first difference.
"""
import datetime
import os
import re
import sys
from decimal import Decimal

from rawdbf import dec, table

# The print file's pages and the control-byte rule, as the cash-book oracles
# read them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "cashbook", "oracle"))
from printout import clean, printed  # noqa: E402

WIDTH = 129
PAGE = 55
MONTHS = ["Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio",
          "Agosto", "Settembre", "Ottobre", "Novembre", "Dicembre"]
BANK_IN, BANK_OUT, CASH_IN, CASH_OUT = 83, 95, 107, 119


def num(raw):
    text = raw.decode("ascii").strip()
    return int(Decimal(text)) if text else 0


def date(raw):
    text = raw.decode("ascii").strip()
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:])) if text else None


def text(raw):
    # Unstripped: a value keeps its leading blanks on the line.
    return raw.decode("cp437")


def put(line, column, value):
    value = clean(value)
    line = line.ljust(column - 1 + len(value))
    return line[:column - 1] + value + line[column - 1 + len(value):]


def picture(v):
    """"@EZ 9999,999.99": blank for zero, a point before the last three whole
    digits, a comma before the cents; wider figures in full."""
    if v == 0:
        return " " * 11
    cents = int((abs(v) * 100).to_integral_value())
    whole = str(cents // 100)
    if len(whole) > 3:
        whole = whole[:-3] + "." + whole[-3:]
    s = ("-" if v < 0 else "") + whole + "," + "%02d" % (cents % 100)
    return s.rjust(11)


def put_amount(line, column, v):
    s = picture(v)
    return put(line, column + 11 - len(s), s)


def dmy(d):
    return d.strftime("%d-%m-%Y") if d else "  -  -    "


def dmy8(d):
    return d.strftime("%d-%m-%y") if d else "  -  -  "


class Sums:
    def __init__(self):
        self.bank_in = self.bank_out = self.cash_in = self.cash_out = Decimal(0)

    def add(self, flg, segno, amount):
        if flg == "B" and segno == "E":
            self.bank_in += amount
        elif flg == "B" and segno == "U":
            self.bank_out += amount
        elif flg == "C" and segno == "E":
            self.cash_in += amount
        elif flg == "C" and segno == "U":
            self.cash_out += amount
        elif flg == "1":
            self.bank_out += amount
            self.cash_in += amount
        elif flg == "2":
            self.cash_out += amount
            self.bank_in += amount

    def put(self, line):
        for col, v in ((BANK_IN, self.bank_in), (BANK_OUT, self.bank_out),
                       (CASH_IN, self.cash_in), (CASH_OUT, self.cash_out)):
            line = put_amount(line, col, v)
        return line


def compose(folder, field, start, end, crif_filter, trif_filter):
    cate = {num(r["CRIF"]): r for r in table(folder, "cate")}
    tipi = {num(r["TRIF"]): r for r in table(folder, "tipi")}
    setup = table(folder, "csetup")
    heading = text(setup[0]["HDRSTP"]) if setup else "Studio Dentistico Dr."

    def account(crif):
        c = cate.get(crif)
        flg = text(c["FLG_CB"]).strip().upper() if c else ""
        trif = num(c["TRIF"]) if c else 0
        t = tipi.get(trif)
        segno = text(t["SEGNO"]).strip().upper() if t else ""
        known = (flg in ("B", "C") and segno in ("E", "U")) or flg in ("1", "2")
        return flg, segno, trif, known

    movi = []
    for recno, r in enumerate(table(folder, "movi"), 1):
        d = date(r[field])
        key = (d.strftime("%Y%m%d") if d else "", "%6d" % num(r["CRIF"]) if field == "DATA" else "",
               recno)
        movi.append((key, d, r))
    movi.sort(key=lambda m: m[0])

    # The filter's description.
    descr = ""

    def add_descr(name, value):
        nonlocal descr
        descr = (descr + " " if descr else "") + name + ":" + value.strip()

    if crif_filter:
        c = cate.get(crif_filter)
        add_descr("CATEGORIA", str(crif_filter))
        descr += " " + (text(c["DESC"]) if c else "").ljust(40)
    if trif_filter:
        t = tipi.get(trif_filter)
        add_descr("TIPO", str(trif_filter))
        descr += " " + (text(t["DESC"]) if t else "").ljust(20)
    if start:
        add_descr("DAL", dmy(start))
    if end:
        add_descr("AL", dmy(end))

    alerts = 0
    carried, page_sums = Sums(), Sums()
    i = 0
    if start:
        jan1 = datetime.date(start.year, 1, 1)
        while i < len(movi) and (movi[i][1] is None or movi[i][1] < jan1):
            i += 1
        while i < len(movi) and movi[i][1] < start:
            flg, segno, _, known = account(num(movi[i][2]["CRIF"]))
            if not known:
                alerts += 1
            carried.add(flg, segno, dec(movi[i][2]["IMPORTO"]))
            i += 1

    rule = "\u2500" * WIDTH
    name = {"DATA": "RIF", "DATA_PAG": "PAG"}.get(field, "EST")

    def header(n):
        l2 = put(put(put(put(" " * WIDTH, 1, heading.ljust(40)[:40]), 80, "-- MOVI_RIE --"), 96,
                     "stampato il:@@-@@-@@@@"), 120, "pagina %2d" % n)
        l3 = put(" " * WIDTH, 1, "TUTTI I MOVIMENTI " + descr)
        l5 = put(" " * WIDTH, 83, "-----  B A N C A  ----- -----  C A S S A  -----")
        l6 = ("DATA " + name + " DESCRIZIONE" + " " * 30 + "ESTREMI" + " " * 29 +
              "ENTRATE      USCITE     ENTRATE      USCITE")
        l8 = carried.put(put(" " * WIDTH, 74, "Riporto:"))
        l9 = put(" " * WIDTH, 83, "\u2500" * 47)
        return [rule, l2, l3, rule, l5, l6, rule, l8, l9]

    def footer(month):
        note = " (**) prima della colonna degli importi indica MOVIMENTO NON detraibile al 100%"
        l2 = page_sums.put(put(put(" " * WIDTH, 1, note), 72, month.ljust(12)))
        l3 = put(" " * WIDTH, 83, "\u2500" * 47)
        l4 = carried.put(put(" " * WIDTH, 74, "Riporto:"))
        l5 = put(" " * WIDTH, 83, "\u2550" * 47)
        l6 = " " * WIDTH
        for col_in, col_out, balance in (
                (BANK_IN, BANK_OUT, carried.bank_in - carried.bank_out),
                (CASH_IN, CASH_OUT, carried.cash_in - carried.cash_out)):
            l6 = put_amount(l6, col_in, balance if balance > 0 else Decimal(0))
            l6 = put_amount(l6, col_out, -balance if balance < 0 else Decimal(0))
        return [rule, l2, l3, l4, l5, l6]

    pages, page, count, last_month, month = [], [], 0, None, ""
    met = False
    for _, d, r in movi[i:]:
        if end and d is not None and d > end:
            break
        met = True
        crif = num(r["CRIF"])
        flg, segno, trif, known = account(crif)
        passes = ((not start or (d is not None and d >= start)) and
                  (not end or d is None or d <= end) and
                  (not crif_filter or crif == crif_filter) and
                  (not trif_filter or trif == trif_filter))
        new_month = passes and last_month is not None and (d.month if d else 0) != last_month
        if count and (count >= PAGE or new_month):
            pages.append(page + footer(month))
            page, count, page_sums = [], 0, Sums()
        if count == 0:
            page = header(len(pages) + 1)
            count = len(page)
        if not passes:
            continue
        amount = dec(r["IMPORTO"])
        line = put(" " * WIDTH, 1, dmy8(d))
        line = put(line, 10, text(r["DESCRIZION"]).ljust(40)[:40])
        line = put(line, 51, text(r["ESTREMI"]).ljust(40)[:40])
        if dec(r["PERC_NOND"]) != 0:
            line = put(line, 81, "**")
        places = {"B": [BANK_IN if segno == "E" else BANK_OUT],
                  "C": [CASH_IN if segno == "E" else CASH_OUT],
                  "1": [BANK_OUT, CASH_IN], "2": [BANK_IN, CASH_OUT]}.get(flg, [])
        for col in places:
            line = put_amount(line, col, amount)
        page.append(line)
        count += 1
        if not known:
            alerts += 1
        carried.add(flg, segno, amount)
        page_sums.add(flg, segno, amount)
        last_month = d.month if d else 0
        month = MONTHS[d.month - 1] if d else ""
    if count:
        pages.append(page + footer(month))
    return pages if met else None, alerts


def main():
    folder, path, field, start, end, crif, trif = sys.argv[1:8]
    start = None if start == "-" else datetime.datetime.strptime(start, "%Y%m%d").date()
    end = None if end == "-" else datetime.datetime.strptime(end, "%Y%m%d").date()
    want, alerts = compose(folder, field, start, end, int(crif), int(trif))
    if want is None:
        if os.path.exists(path):
            raise SystemExit("a print file where nothing was to be printed")
        print("none %d" % alerts)
        return
    if not os.path.exists(path):
        raise SystemExit("no print file")
    got = printed(path)
    if len(want) != len(got):
        raise SystemExit("pages: want %d got %d" % (len(want), len(got)))
    stamp = re.compile(r"stampato il:\d\d-\d\d-\d{4}")
    for p, (w, g) in enumerate(zip(want, got), 1):
        # Today's date stands where the header has its placeholder.
        if len(g) > 1 and stamp.search(g[1]) and "stampato il:@@-@@-@@@@" in w[1]:
            w[1] = w[1].replace("stampato il:@@-@@-@@@@", stamp.search(g[1]).group(0))
        for n, (a, b) in enumerate(zip(w + [""] * len(g), g + [""] * len(w)), 1):
            if a != b:
                raise SystemExit("page %d line %d:\nwant %r\ngot  %r" % (p, n, a, b))
    print("ok %d %d" % (len(got), alerts))


main()
