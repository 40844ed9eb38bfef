"""Rebuilds the list of quotes from CCLI, CINT, CDAT and CFAT as dbfread
reads them and compares it, page by page, with the print file.

usage: pre_ele.py FOLDER PRINTFILE TODAY CHOICE [DATE]
TODAY and DATE as dd-mm-yyyy; CHOICE 1 (not settled), 2 (all), 3 (the month
of DATE), 4 (the year of DATE). Prints "ok" and the page count, or the
first difference.
"""
from decimal import Decimal
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "print", "oracle"))
from report_pages import clean, compare, put, settings, table  # noqa: E402






def t(record, name):
    return clean(record[name]).strip(" ")


def ez(value):
    """An amount as "@EZ 9999,999.99" shows it: blank at zero."""
    cents = int((Decimal(value) * 100).to_integral_value())
    if cents == 0:
        return " " * 11
    whole, frac = divmod(abs(cents), 100)
    digits = str(whole).rjust(7)
    sep = "." if digits[3] != " " else " "
    text = digits[:4] + sep + digits[4:] + "," + "%02d" % frac
    if cents < 0:
        text = text.replace(" " + text.lstrip(), "-" + text.lstrip(), 1)
    return text




def dmy(d):
    return d.strftime("%d-%m-%Y") if d else "  -  -    "


def ordered(rows, key):
    return [r for _, r in sorted(enumerate(rows), key=lambda e: (key(e[1]), e[0]))]


def figures(folder):
    """Per quote number: (total, state) of its items, and whether settled."""
    items = {}
    for i in ordered(table(folder, "cdat"), lambda r: (r["RIF"], r["IDX"])):
        items.setdefault(i["RIF"], []).append(i)
    lines = {}
    for rif, its in items.items():
        total, state = Decimal(0), 0
        for i in its:
            q = i["NUMERO"] if i["IDX"] > 256 else 1
            total += Decimal(str(i["PREZZO"] or 0)) * q
            s = i["STATO"]
            if state == 0:
                state = {"N": 1, "S": 3, "F": 2}.get(s, 0)
            elif (state == 2 and s != "F") or (state == 1 and s != "N"):
                state = 3
        lines[rif] = (total, state)
    settled = {f["RIF"] for f in table(folder, "cfat") if f["TIPO"] in ("S", "Z")}
    return lines, settled


HEADER = [
    "─" * 128,
    "                                                                             -- pre_ele --  "
    "Stampato il:@@-@@-@@@@  pagina ##",
    " STAMPA ELENCO PREVENTIVI",
    "─────┬──────────────────────────────────────────────────────────┬─────────────┬────────────────────────────────┬─────┬──────────",
    "     |COGNOME NOME PAZIENTE                                     |             |           DATA        DATA     |FLG  |DATI",
    " OP  |(cognome nome soggetto fiscale se diverso da paziente)    | IMPORTO EURO|  STATO    PREVENT.    STAMPA   |SALDO|FISCALI",
    "─────┼──────────────────────────────────────────────────────────┼─────────────┼────────────────────────────────┼─────┼──────────",
]
FOOTER = [
    "─────┴──────────────────────────────────────────────────────────┼─────────────┼────────────────────────────────┴─────┴──────────",
    "                           TOTALE preventivi NUOVI (da iniziare)  ░░.░░.░░..",
    "                           TOTALE preventivi IN LAVORAZIONE       ░░.░░.░░..   Dati raccolti nel rispetto degli artt.11 e 23",
    "                           TOTALE preventivi tutti FINITI         ░░.░░.░░..   del Dlg 196/2003",
    "                                                                        ──────────────",
]
BODY = ("     |                                                          |             |"
        "                                |     |")
STATES = {0: "* inde *", 1: "", 2: "FINITO", 3: "INIZIATO"}


def listing(folder, today, choice, when):
    maxline, heading = settings(folder)
    header = list(HEADER)
    header[1] = put(header[1], 3, heading)
    header[1] = header[1].replace("@@-@@-@@@@", today)
    lines, settled = figures(folder)

    def passes(q):
        d = q["DPREVE"]
        if choice == 1:
            return q["RIF"] not in settled
        if choice == 3:
            return bool(d) and (d.year, d.month) == (when.year, when.month)
        if choice == 4:
            return bool(d) and d.year == when.year
        return True

    quotes = ordered(table(folder, "cint"), lambda r: (r["CRIF"], r["DPREVE"] and r["DPREVE"].toordinal() or 0))
    footer = list(FOOTER)
    totals = [Decimal(0)] * 3
    pages, page, count, n = [], [], 0, 1
    for p in ordered(table(folder, "ccli"), lambda r: r["COGNOME"][:10].upper()):
        if count >= maxline:
            pages.append(page + footer)
            page, count, n = [], 0, n + 1
        if count == 0:
            page += [h.replace("##", "%2d" % n) for h in header]
            count = len(header)
        for q in quotes:
            if q["CRIF"] != p["CRIF"] or not passes(q):
                continue
            total, state = lines.get(q["RIF"], (Decimal(0), 0))
            if state in (1, 3, 2):
                totals[{1: 0, 3: 1, 2: 2}[state]] += total
            for i in range(3):
                footer[i + 1] = put(footer[i + 1], 67, ez(totals[i]), 11)
            line = put(BODY, 3, q["COD_OPE"], 2)
            line = put(line, 8, t(p, "COGNOME") + " " + t(p, "NOME") + " - tel:" + t(p, "TELEFONO"), 56)
            line = put(line, 67, ez(total), 11)
            line = put(line, 81, STATES[state], 8)
            line = put(line, 90, dmy(q["DPREVE"]), 10)
            line = put(line, 101, dmy(q["DSTAMPA"]), 10)
            line = put(line, 115, "S" if q["RIF"] in settled else "", 1)
            incomplete = any(not t(q, f) for f in ("INDIRIZZO", "CITTA", "CAP", "SP"))
            line = put(line, 119, "INCOMPLETI" if incomplete else "", 10)
            page.append(line)
            count += 1
            if t(q, "COGNOME") != t(p, "COGNOME") or t(q, "NOME") != t(p, "NOME"):
                page.append(put(BODY, 8, t(q, "COGNOME") + " " + t(q, "NOME") + "-" +
                                t(q, "INDIRIZZO") + " " + t(q, "CITTA"), 56))
                count += 1
    if count:
        pages.append(page + footer)
    return pages




def main():
    import datetime
    folder, path, today, choice = sys.argv[1:5]
    when = datetime.datetime.strptime(sys.argv[5], "%d-%m-%Y") if len(sys.argv) > 5 else None
    compare(listing(folder, today, int(choice), when), path)


main()
