"""Rebuilds the list of unpaid quotes from CINT, CDAT, CFAT, CCLI, LETT and
CSETUP as dbfread reads them, with the figures and the selection worked out
in decimal, and compares it page by page with the print file.

usage: reminder_list.py FOLDER PRINTFILE TODAY DAYS
  TODAY yyyymmdd; DAYS the number of days the run was given
Prints "ok" and the page count, or the first difference.
"""
import datetime
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "cashbook", "oracle"))
from movi_prt import table  # noqa: E402
from printout import clean, compare  # noqa: E402

WIDTH = 124
BARS = [34, 47, 60, 73, 86, 100, 112]


def upper(text):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def put(line, column, text):
    at = column - 1
    if len(line) < at + len(text):
        line = line.ljust(at + len(text))
    return line[:at] + text + line[at + len(text):]


def rule(left, joint, right, fill="\u2500"):
    line = [fill] * WIDTH
    line[0], line[-1] = left, right
    for c in BARS:
        line[c - 1] = joint
    return "".join(line)


def row():
    return rule("\u2502", "\u2502", "\u2502", " ")


def amount(value, width):
    """The picture "@EZ 999,999.99" or its wider form: blank for zero, stars
    when it does not fit."""
    cents = int(value * 100)
    if cents == 0:
        return " " * width
    whole = "{:,}".format(abs(cents) // 100).replace(",", ".")
    text = ("-" if cents < 0 else "") + whole + ",%02d" % (abs(cents) % 100)
    return "*" * width if len(text) > width else text.rjust(width)


def dmy(d):
    return d.strftime("%d-%m-%Y") if d else "  -  -    "


def name(text):
    return clean(text).strip()


def figures(rif, items, invoices):
    f = {"total": Decimal(0), "suspended": Decimal(0), "finished": Decimal(0),
         "invoiced": Decimal(0), "settled": False, "last": None, "completion": None}
    all_finished = True
    for r in items.get(rif, []):
        value = r["PREZZO"] * (r["NUMERO"] if r["IDX"] > 256 else 1)
        f["total"] += value
        if r["STATO"] == "S":
            f["suspended"] += value
        elif r["STATO"] == "F":
            f["finished"] += value
        done = r["DESEGUITO"]
        if r["STATO"] != "N" and done and (f["last"] is None or done > f["last"]):
            f["last"] = done
        if r["STATO"] == "F" and all_finished:
            if done and (f["completion"] is None or done > f["completion"]):
                f["completion"] = done
        else:
            all_finished = False
    if not all_finished:
        f["completion"] = None
    for r in invoices.get(rif, []):
        sign = -1 if r["TIPO"] == "N" else 1
        f["invoiced"] += sign * (r["IMPORTO"] - r["SCONTO"])
        if r["TIPO"] in ("S", "Z"):
            f["settled"] = True
    f["debt"] = f["finished"] + f["suspended"] - f["invoiced"]
    return f


def chosen(f, days, today):
    if f["last"] is not None and not today > f["last"] + datetime.timedelta(days=days):
        return False
    return f["debt"] > Decimal("5.00") and not f["settled"]


def header(heading):
    h2 = put(put(put(put(" " * WIDTH, 1, "\u2502"), WIDTH, "\u2502"), 3, heading),
             93, "--solleciti.prg--")
    h2 = put(h2, 114, "pagina ##")
    h3 = put(put(put(" " * WIDTH, 1, "\u2502"), WIDTH, "\u2502"), 3,
             "ELENCO SOLLECITI (con debito di almeno 5 Euro)")
    top = "\u250c" + "\u2500" * (WIDTH - 2) + "\u2510"

    def cells(first, texts):
        line = put(row(), 3, first)
        for c, t in zip(BARS, texts):
            line = put(line, c + 1, t)
        return line

    return [top, h2, h3, rule("\u251c", "\u252c", "\u2524"),
            cells("NOME PAZIENTE", ["   LAVORI   ", "    LAVORI  ", "   TOTALE   ",
                                    "  AMMONTARE ", " IMPORTO NON ", " DATA FINE ",
                                    " DATA CONTO"]),
            cells("FATTURATO A", ["   FINITI   ", "   SOSPESI  ", " PREVENTIVO ",
                                  "   ANTICIPI ", " CORRISPOSTO ", "   LAVORO  ",
                                  " o ESTR.CON"]),
            rule("\u251c", "\u253c", "\u2524")]


def footer(t):
    f1 = rule("\u2514", "\u253c", "\u2518")
    f1 = put(f1, 112, "\u2534")
    f2 = put(" " * 100, 1, "Dati raccolti nel rispetto degli ")
    for c in (34, 47, 60, 73, 86, 100):
        f2 = put(f2, c, "\u2502")
    for c, key in zip((35, 48, 61, 74, 87), ("finished", "suspended", "total", "invoiced",
                                             "debt")):
        f2 = put(f2, c, amount(t[key], 11))
    f3 = put("\u2500" * 100, 1, "Artt. 11 e 23 del Dlg 196/2003   ")
    f3 = put(f3, 34, "\u2514")
    for c in (47, 60, 73, 86):
        f3 = put(f3, c, "\u2534")
    f3 = put(f3, 100, "\u2518")
    return [f1, f2, f3]


def main():
    folder, path, today_text, days = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    today = datetime.datetime.strptime(today_text, "%Y%m%d").date()
    setup = table(folder, "csetup")
    maxline, heading = 58, "Studio Dentistico Dr."
    if setup:
        if setup[0]["MAXLINE"] > 0:
            maxline = int(setup[0]["MAXLINE"])
        heading = clean(setup[0]["HDRSTP"] or "")
    items, invoices, letters = {}, {}, {}
    for r in table(folder, "cdat"):
        items.setdefault(r["RIF"], []).append(r)
    for r in table(folder, "cfat"):
        invoices.setdefault(r["RIF"], []).append(r)
    for r in table(folder, "lett"):
        if "CONTO" in upper(r["OGGETTO"] or "") and r["DATA"]:
            d = letters.get(r["RIF"])
            letters[r["RIF"]] = r["DATA"] if d is None or r["DATA"] > d else d
    patients = {}
    for r in table(folder, "ccli"):
        patients.setdefault(r["CRIF"], r)

    head = header(heading)
    totals = dict.fromkeys(("finished", "suspended", "total", "invoiced", "debt"), Decimal(0))
    pages, page, count = [], [], 0
    for q in sorted(table(folder, "cint"), key=lambda r: r["RIF"]):
        f = figures(q["RIF"], items, invoices)
        if not chosen(f, days, today):
            continue
        if count >= maxline:
            pages.append(page + footer(totals))
            page, count = [], 0
        if count == 0:
            page = [h.replace("##", "%2d" % (len(pages) + 1), 1) for h in head]
            count = len(head)
        for key in totals:
            totals[key] += f[key]
        cognome, nome = name(q["COGNOME"]), name(q["NOME"])
        p = patients.get(q["CRIF"])
        pcognome = name(p["COGNOME"]) if p else ""
        pnome = name(p["NOME"]) if p else ""
        telefono = name(p["TELEFONO"]) if p else ""
        line = put(row(), 3, (cognome[:30] + " " + nome)[:30])
        for c, key in zip((36, 49, 62, 75, 88), ("finished", "suspended", "total", "invoiced",
                                                 "debt")):
            line = put(line, c, amount(f[key], 10))
        line = put(line, 102, dmy(f["completion"]))
        line = put(line, 114, dmy(letters.get(q["RIF"])))
        lines = [line]
        if upper(cognome) != upper(pcognome) or upper(nome) != upper(pnome):
            lines.append(put(row(), 3, (pcognome[:30] + " " + pnome)[:30]))
        lines.append(put(row(), 4, ("Tel:" + telefono)[:30]))
        page += lines
        count += len(lines)
    if count:
        pages.append(page + footer(totals))
    print(compare(pages, path))


if __name__ == "__main__":
    main()
