"""Rebuilds the movement print or the movement list of the cash book from
MOVI, CATE, TIPI and CSETUP as dbfread reads them, and compares it page by
page with the print file.

usage: movi_prt.py FOLDER PRINTFILE prt|lis KIND SECOND FROM TO CRIF TRIF SKIPPG TODAY
  KIND    the answer to "Stampo i movimenti di:" (1-4, 0 for Esc)
  SECOND  prt: the order answer (1-3, 0 for Esc); lis: the taxable answer
  FROM TO yyyymmdd or "-" for none; TODAY dd-mm-yyyy
Prints "ok" and the page count, "none" when nothing was met and no print
file exists, or the first difference.
"""
import datetime
import os
import sys
from decimal import ROUND_HALF_UP, Decimal

import dbfread
from dbfread import FieldParser
from printout import clean, compare

WIDTH = 128
PAGE = 55
RULE = "\u2500" * WIDTH
MONTHS = ["Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
          "Settembre", "Ottobre", "Novembre", "Dicembre"]


class Exact(FieldParser):
    """Numbers as the exact decimal text of their field."""

    def parseN(self, field, data):
        text = data.strip().decode("ascii")
        return Decimal(text) if text else Decimal(0)


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                    char_decode_errors="strict", parserclass=Exact))
    raise SystemExit("no table " + name)


def place(line, col, text):
    text = clean(text)
    return line[:col - 1] + text + line[col - 1 + len(text):]


def ending(line, last, text):
    return place(line, last - len(text) + 1, text)


def amount(value, points=False):
    cents = int((value * 100).to_integral_value(ROUND_HALF_UP))
    if cents == 0:
        return ""
    whole = "{:,}".format(abs(cents) // 100).replace(",", "." if points else "")
    return ("-" if cents < 0 else "") + whole + ",%02d" % (abs(cents) % 100)


def picture(value, width, points=False):
    return amount(value, points).rjust(width)


def share(perc):
    tenths = int((perc * 10).to_integral_value(ROUND_HALF_UP))
    return (("-" if tenths < 0 else "") + "%d,%d" % (abs(tenths) // 10, abs(tenths) % 10)).rjust(5)


def dmy(d, short=False):
    if d is None:  # an empty date keeps its separators
        return "  -  -  " if short else "  -  -    "
    return d.strftime("%d-%m-%y" if short else "%d-%m-%Y")


def key_date(d):
    return d.strftime("%Y%m%d") if d else " " * 8


def parse_day(text):
    return None if text == "-" else datetime.datetime.strptime(text, "%Y%m%d").date()


class Facts:
    def __init__(self, folder):
        self.tipi = {int(r["TRIF"]): r for r in table(folder, "tipi")}
        self.cate = {int(r["CRIF"]): r for r in table(folder, "cate")}

    def of(self, crif):
        c = self.cate.get(crif, {})
        t = self.tipi.get(int(c.get("TRIF", 0)), {})
        return (t.get("SEGNO") or "").strip(), (c.get("FLG_CB") or "").strip(), \
            (t.get("FLGIMPO") or "").strip()


def description(facts, crif, trif, start, stop):
    parts = []
    if crif:
        # The descriptions as stored, at their full width.
        parts.append("CATEGORIA:%d %s" % (crif, facts.cate.get(crif, {}).get("DESC", "").ljust(40)))
    if trif:
        parts.append("TIPO:%d %s" % (trif, facts.tipi.get(trif, {}).get("DESC", "").ljust(20)))
    if start:
        parts.append("DAL:" + dmy(start))
    if stop:
        parts.append("AL:" + dmy(stop))
    return " ".join(parts)


def walk(rows, date_field, start):
    """The movements from the soft seek of the from-date to the end, in the
    order of the date (then category, for the document date)."""
    keyed = []
    for n, r in enumerate(rows):
        key = key_date(r[date_field])
        if date_field == "DATA":
            key += "%6d" % int(r["CRIF"])
        keyed.append((key, n, r))
    keyed.sort(key=lambda k: (k[0], k[1]))
    low = key_date(start) if start else ""
    return [r for key, _, r in keyed if key >= low]


def in_filter(d, crif, start, stop, want_crif):
    if start and (d is None or d < start):
        return False
    if stop and d is not None and d > stop:
        return False
    return not want_crif or crif == want_crif


class Pages:
    """The frame: 55 lines of header and movements, then the footer."""

    def __init__(self, header, footer, today):
        self.header, self.footer, self.today = header, footer, today
        self.pages, self.page, self.count, self.number = [], [], 0, 1
        self.on_page_end = lambda: None

    def head(self, line):
        at = line.find("@@-@@-@@")
        if at >= 0:
            # dd-mm-yyyy fills "@@-@@-@@@@", dd-mm-yy the shorter placeholder
            if line[at:at + 10] == "@@-@@-@@@@":
                line = line[:at] + self.today + line[at + 10:]
            else:
                line = line[:at] + self.today[:6] + self.today[8:] + line[at + 8:]
        return line.replace("##", "%2d" % self.number, 1)

    def before(self, new_page):
        if self.count > 0 and (self.count >= PAGE or new_page):
            self.pages.append(self.page + self.footer())
            self.on_page_end()
            self.page, self.count, self.number = [], 0, self.number + 1
        if self.count == 0:
            self.page += [self.head(h) for h in self.header]
            self.count = len(self.header)

    def line(self, text):
        self.page.append(text)
        self.count += 1

    def finish(self):
        if self.count:
            self.pages.append(self.page + self.footer())
        return self.pages


def movi_prt(facts, rows, kind, second, start, stop, crif, trif, skippg, today, title):
    field, date_name, order_title = {
        1: ("DATA", "DATA DOC", "ORDINE DI DATA DOCUMENTO"),
        2: ("DATA_PAG", "DATA PAG", "ORDINE DI DATA PAGAMENTO"),
    }.get(second, ("DATA_EST", "DATA EST", "ORDINE DI DATA ESTRATTO CONTO"))
    l2 = place(place(place(place(" " * WIDTH, 1, title.strip()), 79, "-- movi_prt --"), 95,
                     "stampato il:@@-@@-@@@@"), 119, "pagina ##")
    l3 = place(" " * WIDTH, 1, "ELENCO MOVIMENTI ")
    kinds = {1: "DI ENTRATA ", 2: "DI USCITA ", 3: " ENTRATA, USCITA e GIRICONTO",
             4: "GIRICONTO "}
    if kind in kinds:
        l3 = place(l3, 18, kinds[kind] + description(facts, crif, trif, start, stop) + " " +
                   order_title)
    l5 = date_name + ("[......    DESCRIZIONE                              ESTREMI              "
                      "                % NON DETR.     IVA ESENT.IVA    TOTALE")[8:]
    header = [RULE, l2, l3, RULE, l5, RULE]
    zero = [Decimal(0)] * 4  # RA IVA NONIVA IMPORTO
    state = {"page": list(zero), "carried": list(zero), "month": ""}

    def sums(line, s):
        for last, v in zip((98, 108, 118, 128), s):
            line = ending(line, last, picture(v, 9))
        return line

    def footer():
        l2 = place(" " * WIDTH, 1, "(*) la G nella colonna indica un GIROCONTO non totalizzato")
        l2 = sums(place(l2, 77, state["month"].ljust(12)), state["page"])
        l3 = place(" " * WIDTH, 90, "\u2500" * 39)
        l4 = sums(place(" " * WIDTH, 77, "Riporto:"), state["carried"])
        return [RULE, l2, l3, l4, l3]

    pages = Pages(header, footer, today)
    pages.on_page_end = lambda: state.update(page=list(zero))
    last = None
    met = False
    for r in walk(rows, field, start):
        met = True
        d = r[field]
        segno, flg, _ = facts.of(int(r["CRIF"]))
        if kind in kinds:
            passes = in_filter(d, int(r["CRIF"]), start, stop, crif) and \
                (kind == 3 or segno == {1: "E", 2: "U", 4: "G"}[kind])
        else:
            passes = True
        month = d.month if d else 0
        pages.before(passes and skippg == "S" and last is not None and month != last)
        if not passes:
            continue
        line = place(" " * WIDTH, 1, dmy(d))
        line = place(line, 12, (r["DESCRIZION"] or "").ljust(40)[:40])
        line = place(line, 53, (r["ESTREMI"] or "").ljust(40)[:40])
        line = place(line, 92, share(r["PERC_NOND"]))
        line = ending(line, 108, picture(r["IVA"], 9))
        line = ending(line, 118, picture(r["NONIVA"], 9))
        factor = {"E": 1, "U": -1}.get(segno, 0)
        if factor:
            line = ending(line, 128, picture(factor * r["IMPORTO"], 9))
        if flg in ("1", "2"):
            line = place(ending(line, 128, picture(r["IMPORTO"], 9)), 119, "G")
        elif flg in ("C", "B"):
            for s in (state["page"], state["carried"]):
                for i, f in enumerate(("RA", "IVA", "NONIVA", "IMPORTO")):
                    s[i] += factor * r[f]
        pages.line(line)
        last = month
        state["month"] = MONTHS[month - 1] if month else "%3d" % month
    return pages.finish() if met else None


def movi_lis(facts, rows, kind, taxable, start, stop, crif, trif, today, title):
    l2 = place(place(place(place(" " * WIDTH, 1, title.ljust(40)[:40]), 81, "-- MOVI_LIS --"), 97,
                     "stampato il:@@-@@-@@"), 119, "pagina ##")
    l3 = place(" " * WIDTH, 1, "ELENCO")
    kinds = {1: "MOVIMENTI DI ENTRATA ", 2: "MOVIMENTI DI USCITA ", 3: "TUTTI I MOVIMENTI ",
             4: "GIRICONTO "}
    if kind in kinds:
        l3 = place(l3, 11, kinds[kind] + description(facts, crif, trif, start, stop))
    l3 = place(l3, 100, {1: "Imponibili e NON", 2: "Solo Imponibili"}.get(taxable,
                                                                        "Solo NON Imponibili"))
    l5 = ("DATA     DESCRIZIONE                              ESTREMI                              "
          "    % NON DETR.                   IMPORTO")
    header = [RULE, l2, l3, RULE, l5, RULE]
    total = [Decimal(0)]

    def footer():
        l2 = ending(place(" " * WIDTH, 100, "Riporto:"), 128, picture(total[0], 14, True))
        return [RULE, l2, place(" " * WIDTH, 100, "\u2500" * 29)]

    pages = Pages(header, footer, today)
    met = False
    for r in walk(rows, "DATA", start):
        met = True
        segno, flg, impo = facts.of(int(r["CRIF"]))
        if kind in kinds:
            passes = in_filter(r["DATA"], int(r["CRIF"]), start, stop, crif) and \
                (kind == 3 or segno == {1: "E", 2: "U", 4: "G"}[kind])
        else:
            passes = True
        passes = passes and taxable in (1, 2, 3) and (taxable == 1 or
                                                       impo == {2: "S", 3: "N"}[taxable])
        pages.before(False)
        if not passes:
            continue
        line = place(" " * WIDTH, 1, dmy(r["DATA"], True))
        line = place(line, 10, (r["DESCRIZION"] or "").ljust(40)[:40])
        line = place(line, 52, (r["ESTREMI"] or "").ljust(40)[:40])
        line = place(line, 94, share(r["PERC_NOND"]))
        factor = -1 if segno == "U" else 1
        if segno in ("E", "U"):
            line = ending(line, 128, picture(factor * r["IMPORTO"], 14, True))
        if flg in ("1", "2"):
            line = ending(place(line, 105, "\u00b1        "), 128, picture(r["IMPORTO"], 14, True))
        else:
            line = place(line, 105, {"C": "Cassa    ", "B": "Banca    "}.get(flg, "*ERRORE* "))
        if flg in ("C", "B") or kind == 4:
            total[0] += factor * r["IMPORTO"]
        pages.line(line)
    return pages.finish() if met else None


def main():
    folder, path, report, kind, second, start, stop, crif, trif, skippg, today = sys.argv[1:12]
    kind, second, crif, trif = int(kind), int(second), int(crif), int(trif)
    start, stop = parse_day(start), parse_day(stop)
    facts = Facts(folder)
    setup = table(folder, "csetup")
    title = (setup[0]["HDRSTP"] or "") if setup else ""
    rows = table(folder, "movi")
    if report == "prt":
        want = movi_prt(facts, rows, kind, second, start, stop, crif, trif, skippg, today,
                        title)
    else:
        want = movi_lis(facts, rows, kind, second, start, stop, crif, trif, today, title)
    if want is None:
        if os.path.exists(path):
            raise SystemExit("nothing met, yet a print file")
        print("none")
        return
    print(compare(want, path))


if __name__ == "__main__":
    main()
