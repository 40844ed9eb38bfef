"""Rebuilds the schedule of unpaid movements from MOVI, CATE, TIPI and
CSETUP as dbfread reads them and compares it, page by page, with the print
file.

usage: movi_sca.py FOLDER PRINTFILE KIND FROM TO CRIF TODAY
KIND is D, T, E, U or X (Esc); FROM and TO yyyymmdd or ""; TODAY dd-mm-yyyy.
Prints "ok" and the page count, or the first difference.
"""
import sys

from cashprint import (D, MONTHS, amount, at, clean, compare, date_arg, ddmmyyyy, dtos, ending, picture,
                       header_lines, heading, signs, table)

RULE = "\u2500" * 128
TEXTS = {"D": "MOVIMENTO ENTRATE/USCITE DA PAGARE", "T": "MOVIMENTI DA PAGARE/A CREDITO",
         "E": "FATTURE PAZIENTI A CREDITO", "U": "FATTURE FORNITORI DA PAGARE"}


def whole(n):
    if n == 0:
        return " " * 9
    e = n.quantize(D("1"), rounding="ROUND_HALF_UP")
    return " " * 9 if e == 0 else str(int(e)).rjust(9)


def main():
    folder, path, kind, frm, to, crif, today = sys.argv[1:8]
    frm, to, crif = date_arg(frm), date_arg(to), int(crif)
    sign_of = signs(folder)
    movi = sorted(table(folder, "movi"),
                  key=lambda r: (dtos(r["DATA"]), "%6d" % int(r["CRIF"] or 0), r["_recno"]))
    if kind != "D":
        if frm:
            movi = [r for r in movi if dtos(r["DATA"]) >= dtos(frm)]
        if to:
            movi = [r for r in movi if not (r["DATA"] and r["DATA"] > to)]

    l2 = at(at(at(at(" " * 128, 1, "\u2592..."), 1, heading(folder)[:40].ljust(40)), 81,
               "-- MOVI_SCA --"), 97, "stampato il:@@-@@-@@")
    l2 = at(l2, 119, "pagina ##")
    l3 = at(" " * 128, 1, "SCADENZIARIO: \u2592...")
    if kind in TEXTS:
        l3 = at(l3, 15, TEXTS[kind])
    l5 = ("DATA     DESCRIZIONE                              ESTREMI                                "
          "PAGAMENTO SCADENZA               TOTALE").ljust(128)
    header = [RULE, l2, l3, RULE, l5, RULE]

    pages, page, count, n = [], [], 0, 1
    page_sum, carried, month, last = D(0), D(0), "", None

    def footer():
        f2 = at(at(" " * 128, 1, "NB non include i giriconto."), 120, "\u2591" * 9)
        f2 = ending(at(f2, 82, month.ljust(12)), 128, whole(page_sum))
        f3 = at(" " * 128, 90, "\u2500" * 39)
        f4 = ending(at(" " * 128, 82, "Riporto:"), 128, whole(carried))
        return [RULE, f2, f3, f4, f3]

    for r in movi:
        c = int(r["CRIF"] or 0)
        segno = sign_of.get(c, ("", "", 0))[0]
        unpaid = r["DATA_PAG"] is None
        inside = ((not frm or (r["DATA"] and r["DATA"] >= frm)) and
                  (not to or not r["DATA"] or r["DATA"] <= to) and (crif == 0 or c == crif))
        passes = {"D": unpaid, "T": unpaid and segno != "G" and inside,
                  "E": unpaid and segno == "E" and inside,
                  "U": unpaid and segno == "U" and inside}.get(kind, True)
        ym = (r["DATA"].year, r["DATA"].month) if r["DATA"] else (0, 0)
        if count > 0 and (count >= 55 or (passes and last is not None and ym != last)):
            pages.append(page + footer())
            page, count, n, page_sum = [], 0, n + 1, D(0)
        if count == 0:
            page += header_lines(header, n, today)
            count = len(header)
        if not passes:
            continue
        d = r["DATA"]
        line = at(" " * 128, 1, d.strftime("%d-%m-%y") if d else "  -  -  ")
        line = at(line, 10, clean(r["DESCRIZION"])[:40].ljust(40))
        line = at(line, 51, clean(r["ESTREMI"])[:40].ljust(40))
        line = at(line, 90, ddmmyyyy(r["DATA_PAG"]))
        line = at(line, 100, ddmmyyyy(r["DATA_SCA"]))
        factor = {"E": 1, "U": -1}.get(segno, 0)
        if factor:
            v = amount(r["IMPORTO"]) * factor
            line = ending(line, 128, picture(v, 9, False))
            page_sum += v
            carried += v
        page.append(line)
        count += 1
        last = ym
        month = MONTHS[d.month - 1] if d else "  0"
    if count:
        pages.append(page + footer())
    compare(pages if movi else None, path)


main()
