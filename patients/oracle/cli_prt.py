"""Rebuilds the patient list or the labels from CCLI as dbfread reads it and
compares it, page by page, with the print file the program wrote.

usage: cli_prt.py FOLDER PRINTFILE list|a4|continuous
Prints "ok" and the page count, or the first difference.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "print", "oracle"))
from report_pages import clean, compare, put, settings, table  # noqa: E402






def value(p, name):
    return clean(p[name] if p else "").strip(" ") + " "


def patients(folder):
    rows = table(folder, "ccli")
    order = sorted(enumerate(rows), key=lambda e: (e[1]["COGNOME"][:10].upper(), e[0]))
    return [r for _, r in order]




def fit(text, width):
    return text[:width].ljust(width)


def framed(text):
    return "│" + fit(text, 121) + "│"




def listing(folder):
    page_length = settings(folder)[0]
    rule = "─" * 121
    header = ["┌" + rule + "┐",
              framed(" " * 87 + "-- cli_prt --" + " " * 10 + "pagina ##  "),
              framed(" STAMPA ELENCO PAZIENTI"),
              "├" + rule + "┤",
              framed(fit(" COGNOME NOME", 52) + "INDIRIZZO"),
              "├" + rule + "┤"]
    footer = ["└" + rule + "┘",
              " Dati raccolti nel rispetto degli artt. 11 e 23 del Dlg 196/2004"]
    pages, page, count, n = [], [], 0, 1
    for p in patients(folder):
        if count >= page_length:
            pages.append(page + footer)
            page, count, n = [], 0, n + 1
        if count == 0:
            page += [h.replace("##", "%2d" % n) for h in header]
            count = len(header)
        v = lambda name: value(p, name)
        name = fit(v("TITOLO") + v("COGNOME") + v("NOME"), 35)
        rest = fit("Tel:" + v("TELEFONO") + "- " + v("INDIRIZZO") + v("CITTA") + v("CAP")
                   + v("SP"), 82)
        page.append("│ " + name + " " + rest + "  │")
        count += 1
    if count:
        pages.append(page + footer)
    return pages


def labels(folder, sheets):
    people = patients(folder)
    pages, page = [], []
    for row, start in enumerate(range(0, len(people), 3), 1):
        three = people[start:start + 3]
        three += [None] * (3 - len(three))
        lines = [" " * 128] * 4
        for k, p in enumerate(three):
            column = 6 + 128 * k // 3
            v = lambda name: value(p, name)
            lines[0] = put(lines[0], column, v("TITOLO"))
            lines[1] = put(lines[1], column, v("NOME") + v("COGNOME"))
            lines[2] = put(lines[2], column, v("INDIRIZZO"))
            lines[3] = put(lines[3], column, v("CAP") + v("CITTA") + v("SP"))
        page += ["", "", lines[0], lines[1], "", lines[2], "", lines[3], "", "", "", ""]
        if sheets and row % 7 == 0:
            pages.append(page)
            page = []
    if page or not sheets:
        pages.append(page)
    return pages




def main():
    folder, path, kind = sys.argv[1:4]
    compare(listing(folder) if kind == "list" else labels(folder, kind == "a4"), path)


main()
