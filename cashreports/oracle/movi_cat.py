"""Rebuilds the summary by category from MOVI, CATE, TIPI and CSETUP as
dbfread reads them and compares it, page by page, with the print file.

usage: movi_cat.py FOLDER PRINTFILE FROM TO CRIF TRIF TODAY
FROM and TO yyyymmdd or ""; TODAY dd-mm-yyyy.
Prints "ok" and the page count, or the first difference.
"""
import re
import sys

from cashprint import (D, OPERATIONS, amount, at, clean, compare, date_arg, dtos, ending,
                       header_lines, heading, lower_ascii, picture, setting, table, text,
                       upper_ascii)

RULE = "\u2500" * 128
ENDS = [73, 87, 101, 115, 129]
FIELDS = ["IVA", "RA", "CNPAIA", "NONIVA", "IMPORTO"]


UNREAD = []  # lines whose figures do not read back as their sums


def figures_read_back(line):
    """The amounts at the end of a line: the last run of words that read as
    figures, from the text after the count."""
    found = []
    for word in reversed(line[3:].split()):
        if not re.fullmatch(r"-?\d{1,3}(\.\d{3})*,\d\d", word):
            break
        found.append(D(word.replace(".", "").replace(",", ".")))
    return list(reversed(found))


def place_sums(line, count, sums):
    line = at(line, 1, str(count).rjust(3))
    # From the right: a figure wider than its column moves the ones before
    # it on, a blank always between two; the text before the first gives way.
    nxt = 131
    for i in range(4, -1, -1):
        text_ = picture(sums[i], 13, True)
        last = min(ENDS[i], nxt - 2)
        line = ending(line, last, text_)
        nxt = last - len(text_) + 1
        if i < 4:
            line = line[:last] + " " + line[last + 1:]
    if sums[0] != 0:
        first = len(line) - len(line[nxt - 1:].lstrip(" "))
        if first > 0:
            line = line[:first - 1] + " " + line[first:]
    # Every figure whole, its sign included.
    want = [s for s in sums if s != 0]
    if figures_read_back(line) != want:
        UNREAD.append("figures %s read back from %r" % ([str(w) for w in want], line))
    return line


def description(folder, frm, to, crif, trif):
    """The filter's description: each criterion set, separated by blanks."""
    parts = []
    cate = {int(c["CRIF"] or 0): c for c in reversed(table(folder, "cate"))}
    tipi = {int(t["TRIF"] or 0): t for t in reversed(table(folder, "tipi"))}
    if crif:
        c = cate.get(crif)
        parts.append("CATEGORIA:%d %s" % (crif, text(c["DESC"]).ljust(40) if c else " " * 40))
    if trif:
        t = tipi.get(trif)
        parts.append("TIPO:%d %s" % (trif, text(t["DESC"]).ljust(20) if t else " " * 20))
    if frm:
        parts.append("DAL:" + frm.strftime("%d-%m-%Y"))
    if to:
        parts.append("AL:" + to.strftime("%d-%m-%Y"))
    return " ".join(parts)


def main():
    folder, path, frm, to, crif, trif, today = sys.argv[1:8]
    frm, to, crif, trif = date_arg(frm), date_arg(to), int(crif), int(trif)
    tipi = {}
    for t in table(folder, "tipi"):
        tipi.setdefault(int(t["TRIF"] or 0), t)
    cates = sorted(table(folder, "cate"), key=lambda c: (int(c["TRIF"] or 0), c["_recno"]))
    by_cat = {}
    for r in table(folder, "movi"):
        by_cat.setdefault(int(r["CRIF"] or 0), []).append(r)

    l2 = at(at(at(" " * 128, 1, heading(folder)[:40]), 77, "-- MOVI_CAT --"), 93,
            "stampato il:@@-@@-@@@@")
    l2 = at(l2, 117, "pagina ##")
    l3 = at(" " * 128, 1, "RIEPILOGO PER CATEGORIA ?.")
    descr = description(folder, frm, to, crif, trif)
    if descr:
        l3 = at(l3, 25, descr)
    l5 = at(at(at(" " * 128, 1, "NR. CATEGORIA"), 51, "OPERAZIONE"), 117, "IMPORTO EURO")
    for i, name in enumerate(["FLD_IVA", "FLD_RA", "FLD_CNPAIA", "FLD_NONIVA"]):
        l5 = at(l5, 61 + 14 * i, setting(folder, name).strip()[:14].rjust(14))
    header = [RULE, l2, l3, RULE, l5, RULE]
    separator = " " * 60 + " ".join("\u2550" * w for w in [12, 13, 13, 13, 13])

    grand_count, grand = 0, [D(0)] * 5

    def footer():
        # A grand count wider than three moves the note on by what it needs.
        shift = max(len(str(grand_count)), 3) - 3
        note = "    NB. I movimenti di giroconto non vengono conteggiati    "
        f2 = at(" " * 128, 1 + shift, note[:max(59 - shift, 0)])
        # A placeholder of 13 shades under each sum, which covers it whole.
        for col in (61, 75, 89, 103, 117):
            f2 = at(f2, col, "\u2591" * 13)
        return [RULE, place_sums(f2, grand_count, grand), RULE]

    pages, page, count, n = [], [], 0, 1
    type_count, type_sums = 0, [D(0)] * 5
    for i, c in enumerate(cates):
        code, trif_c = int(c["CRIF"] or 0), int(c["TRIF"] or 0)
        t = tipi.get(trif_c)
        segno = upper_ascii(text(t["SEGNO"]).strip()) if t else ""
        if count >= 55:
            pages.append(page + footer())
            page, count, n = [], 0, n + 1
        if count == 0:
            page += header_lines(header, n, today)
            count = len(header)
        cat_count, cat_sums = 0, [D(0)] * 5
        for r in sorted(by_cat.get(code, []), key=lambda r: (dtos(r["DATA"]), r["_recno"])):
            d = r["DATA"]
            if frm and (not d or d < frm):
                continue
            if to and d and d > to:
                continue
            if (crif and code != crif) or (trif and trif_c != trif):
                continue
            values = [amount(r[f]) for f in FIELDS]
            tf = -1 if segno == "U" else 1
            gf = {"E": 1, "U": -1}.get(segno, 0)
            cat_count += 1
            type_count += 1
            grand_count += 1
            cat_sums = [a + v * tf for a, v in zip(cat_sums, values)]
            type_sums = [a + v * tf for a, v in zip(type_sums, values)]
            grand = [a + v * gf for a, v in zip(grand, values)]
        flag = upper_ascii(text(c["FLG_CB"]).strip())
        op = OPERATIONS.get(flag if flag in "12" and flag else flag + segno, "indefinita      ")
        line = at(at(" " * 129, 10, clean(c["DESC"]).ljust(40)), 51, op)
        page.append(place_sums(lower_ascii(line), cat_count, cat_sums))
        count += 1
        if i + 1 == len(cates) or int(cates[i + 1]["TRIF"] or 0) != trif_c:
            tl = upper_ascii(at(" " * 129, 10, clean(t["DESC"]).ljust(20) if t else " " * 20))
            page += [separator, place_sums(tl, type_count, type_sums), ""]
            count += 3
            type_count, type_sums = 0, [D(0)] * 5
    if count:
        pages.append(page + footer())
    if UNREAD:
        print(UNREAD[0])
        return
    compare(pages, path)


main()
