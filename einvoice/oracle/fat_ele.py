"""Rebuilds the invoice list from CFAT, CINT and CCLI as dbfread reads them
and compares it, page by page, with the print file.

usage: fat_ele.py FOLDER PRINTFILE FROM TO all|730
FROM and TO as dd-mm-yyyy, "-" for an open bound. Prints "ok" and the page
count, or the first difference.
"""
import datetime
from decimal import Decimal
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "print", "oracle"))
from report_pages import clean, compare, put, settings, table  # noqa: E402






def t(record, name):
    return clean(record[name]).strip(" ")


def ez(value, groups):
    """An amount as "@EZ 999,999.99" (groups 2) or "@EZ 999,999,999.99"
    (groups 3) shows it: blank at zero."""
    cents = int((Decimal(value) * 100).to_integral_value())
    width = 4 * groups + 2
    if cents == 0:
        return " " * width
    whole, frac = divmod(abs(cents), 100)
    digits = "{:,}".format(whole).replace(",", ".")
    text = ("-" if cents < 0 else "") + digits + "," + "%02d" % frac
    return text.rjust(width)




HEADER = [
    "─" * 103,
    " " * 74 + "-- fat_ele --" + " " * 6 + "pagina ## ",
    " STAMPA ELENCO FATTURE  ░.".ljust(103),
    "──────────────────┬───────────────────────────────┬──────────┬──────────┬───────────────────────────────",
    "               TI │ COGNOME E NOME PAZIENTE       │          │          │                               ",
    "  NR   DATA    PO │ (soggetto fiscale se diverso) │ IMPORTO  │   SCONTO │ 730  MODALITA' DI PAGAMENTO   ",
    "──────────────────┼───────────────────────────────┼──────────┼──────────┼───────────────────────────────",
]
FOOTER = [
    "──────────────────┴───────────────────────────────┴──────────┼──────────┼───────────────────────────────",
    "                          A RIPORTARE / TOTALI ░░░,░░░,░░░.░░│░░░,░░░.░░│                               ",
    "──────────┬──────────────────────────────────────────────────┴──────────┴───────────────────────────────",
    " LEGENDA  │      TIPO  =  A acconto  T totale       MODALITA' DI PAGAMENTO = assegno numero            ",
    "          │               S saldo                                            contanti                  ",
    "──────────┴────────────────────────────────────────────────────────────────────────────────────────────",
    "Dati raccolti nel rispetto degli artt.11 e 23 del Dlg 196/2003",
]
ROW = ("                  │                               │          │          │"
       "                               ")


def listing(folder, start, end, only_730):
    maxline, heading = settings(folder)
    header = list(HEADER)
    header[1] = put(header[1], 3, heading)
    # Record numbers as enumerated: the fixtures delete no records.
    invoices = list(enumerate(table(folder, "cfat"), 1))
    quotes = list(enumerate(table(folder, "cint"), 1))
    patients = table(folder, "ccli")

    def key(e):
        f = e[1]
        return (f["VERSIONEPA"][:3].ljust(3), f["DEMISS"] or datetime.date.min, f["NUMERO"], e[0])

    pages, page, count, n = [], [], 0, 1
    footer = list(FOOTER)
    amount, discount = Decimal(0), Decimal(0)

    def totals():
        footer[1] = put(footer[1], 48, ez(amount, 3), 14)
        footer[1] = put(footer[1], 63, ez(discount, 2), 10)

    for recno, f in sorted(invoices, key=key):
        if count >= maxline:
            totals()
            pages.append(page + footer)
            page, count, n = [], 0, n + 1
        if count == 0:
            page += [h.replace("##", "%2d" % n) for h in header]
            count = len(header)
        d = f["DEMISS"]
        if start and (not d or d < start) or end and d and d > end:
            continue
        if only_730 and f["FLG_NO730"].upper() != "S":
            continue
        quote = next(((r, q) for r, q in quotes if q["RIF"] == f["RIF"]), None)
        patient = next((p for p in patients if quote and p["CRIF"] == quote[1]["CRIF"]), None)
        row = put(ROW, 1, str(f["NUMERO"]).rjust(4), 4)
        row = put(row, 6, d.strftime("%d-%m-%Y") if d else "  -  -    ", 10)
        row = put(row, 17, f["TIPO"], 1)
        if not quote or not patient:
            qrec = quote[0] if quote else len(quotes) + 1
            row = put(row, 19, "* ERRORE cfat->recno()" + str(recno).rjust(4) + " *", 28)
            text = "* ERRORE cint->recno()" + str(qrec).rjust(4) + " *"
            page.append(put(row, 72, text, len(text)))
            count += 1
            continue
        q = quote[1]
        row = put(row, 21, t(patient, "COGNOME") + " " + t(patient, "NOME"), 30)
        row = put(row, 52, ez(f["IMPORTO"] or 0, 2), 10)
        row = put(row, 63, ez(f["SCONTO"] or 0, 2), 10)
        row = put(row, 75, f["FLG_NO730"], 1)
        row = put(row, 79, f["MPAG"], 4)
        page.append(row)
        count += 1
        amount += Decimal(str(f["IMPORTO"] or 0))
        discount += Decimal(str(f["SCONTO"] or 0))
        if t(patient, "NOME") != t(q, "NOME") or t(patient, "COGNOME") != t(q, "COGNOME"):
            page.append(put(ROW, 21, t(q, "COGNOME") + " " + t(q, "NOME") + "-" +
                            t(q, "INDIRIZZO") + " " + t(q, "CITTA"), 30))
            count += 1
    if count:
        totals()
        pages.append(page + footer)
    return pages




def bound(text):
    return None if text == "-" else datetime.datetime.strptime(text, "%d-%m-%Y").date()


def main():
    folder, path, start, end, which = sys.argv[1:6]
    compare(listing(folder, bound(start), bound(end), which == "730"), path)


main()
