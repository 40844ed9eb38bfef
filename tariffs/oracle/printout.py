"""Rebuilds a table printout from the tables as dbfread reads them and
compares it, page by page, with the print file the program wrote.

usage: printout.py FOLDER PRINTFILE ctar|ctarconv|cope|conv [ARIF]
Prints "ok" and the page count, or the first difference.
"""
import os
import sys

import dbfread

BOX = {"tl": "┌", "tr": "┐", "bl": "└", "br": "┘", "h": "─", "v": "│",
       "lt": "├", "rt": "┤", "td": "┬", "tu": "┴", "x": "┼"}
PAGE = 57


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                    char_decode_errors="strict"))
    raise SystemExit("no table " + name)


def clean(text):
    return "".join(" " if ord(c) < 32 or ord(c) == 127 else c for c in (text or ""))


def ez(value):
    """An amount as the picture "@EZ 9999,999.99" shows it."""
    cents = round((value or 0) * 100)
    if cents == 0:
        return " " * 11
    whole, frac = divmod(abs(cents), 100)
    digits = str(whole).rjust(7)
    sep = "." if digits[3] != " " else " "
    text = digits[:4] + sep + digits[4:] + "," + "%02d" % frac
    if cents < 0:
        text = text.replace(" " + text.lstrip(), "-" + text.lstrip(), 1)
    return text


def rule(width, bars, left, mid, right, fill):
    line = [fill] * width
    for b in bars:
        line[b - 1] = mid
    line[0], line[-1] = left, right
    return line


def body(width, bars):
    return rule(width, bars, BOX["v"], BOX["v"], BOX["v"], " ")


def at(line, column, text, width):
    text = clean(text)[:width].ljust(width)
    line[column - 1:column - 1 + width] = list(text)
    return line


def frame(width, bars, title_parts, heads):
    top = rule(width, [], BOX["tl"], BOX["h"], BOX["tr"], BOX["h"])
    title = body(width, [])
    for column, text in title_parts:
        title[column - 1:column - 1 + len(text)] = list(text)
    return ["".join(top), "".join(title),
            "".join(rule(width, bars, BOX["lt"], BOX["td"], BOX["rt"], BOX["h"])),
            "".join(heads),
            "".join(rule(width, bars, BOX["lt"], BOX["x"], BOX["rt"], BOX["h"]))]


def paginate(header, footer, items):
    """items: lines, or None for a row that only takes the page test."""
    pages, page, count = [], [], 0
    n = 1
    for item in items:
        if count >= PAGE:
            pages.append(page + footer)
            page, count, n = [], 0, n + 1
        if count == 0:
            page += [h.replace("##", "%2d" % n, 1) for h in header]
            count = len(header)
        if item is not None:
            page.append(item)
            count += 1
    if count:
        pages.append(page + footer)
    return pages


def by_code(rows, key):
    return [r for _, r in sorted(enumerate(rows), key=lambda p: (p[1][key], p[0]))]


def ctar(folder, with_prices):
    width, bars = 117, [11, 59, 73, 84]
    heads = body(width, bars)
    at(heads, 2, "CODICE", 9)
    at(heads, 12, " DESCRIZIONE", 12)
    at(heads, 60, "     IMPORTO ", 13)
    at(heads, 74, "   DATA   ", 10)
    at(heads, 85, " NOTE", 5)
    header = frame(width, bars, [(2, " TABELLA TARIFFARIO"), (94, "- TAB_CTAR - pagina ##")], heads)
    footer = ["".join(rule(width, bars, BOX["bl"], BOX["tu"], BOX["br"], BOX["h"]))]
    prices = by_code(table(folder, "ctac"), "COD_CTAR")
    names = {c["ARIF"]: c["DESCR"] for c in table(folder, "conv")}
    lines = []
    for t in by_code(table(folder, "ctar"), "COD"):
        note = t["NOTE"].ljust(60)
        line = body(width, bars)
        at(line, 2, t["COD"], 3)
        at(line, 13, t["DESCR"], 45)
        at(line, 61, ez(t["PREZZO"]), 11)
        at(line, 74, t["DATA"].strftime("%d-%m-%Y") if t["DATA"] else "", 10)
        at(line, 86, note[:30], 30)
        lines.append("".join(line))
        if note[30:60].strip():
            lines.append("".join(at(body(width, bars), 86, note[30:60], 30)))
        if with_prices:
            mine = [p for p in prices if p["COD_CTAR"] == t["COD"]]
            for p in mine:
                line = body(width, bars)
                at(line, 5, p["ALT_COD"], 5)
                at(line, 13, p["ALT_DESCR"], 45)
                at(line, 61, ez(p["PREZZO"]), 11)
                at(line, 86, names.get(p["ARIF"], ""), 30)
                lines.append("".join(line))
            if mine:
                lines.append(header[4])
    return paginate(header, footer, lines)


def cope(folder):
    width, bars = 77, [11, 44]
    heads = body(width, bars)
    at(heads, 2, "  CODICE", 9)
    at(heads, 12, " DESCRIZIONE", 12)
    at(heads, 45, " NOTE", 5)
    header = frame(width, bars, [(2, " TABELLA OPERATORI"), (54, "- TAB_COPE - pagina ##")], heads)
    footer = ["".join(rule(width, bars, BOX["bl"], BOX["tu"], BOX["br"], BOX["h"]))]
    lines = []
    for o in by_code(table(folder, "cope"), "COD"):
        note = o["NOTE"].ljust(75)
        line = body(width, bars)
        at(line, 6, o["COD"], 2)
        at(line, 13, o["DESCR"], 30)
        at(line, 46, note[:30], 30)
        lines.append("".join(line))
        for part in (note[30:60], note[60:75]):
            if part.strip():
                lines.append("".join(at(body(width, bars), 46, part.rstrip(), 30)))
    return paginate(header, footer, lines)


def conv(folder, arif):
    width, bars = 86, [9, 71]
    c = [c for c in table(folder, "conv") if c["ARIF"] == arif][0]
    heads = body(width, bars)
    at(heads, 2, "CODICE", 7)
    at(heads, 10, " DESCRIZIONE", 12)
    at(heads, 72, "         EURO ", 14)
    header = frame(width, bars, [(3, "CONVENZIONE: "), (16, clean(c["DESCR"])[:34]),
                                 (50, "SCONTO: "), (58, "%5.2f" % c["SCONTO"]),
                                 (67, "- CONV - pagina ##")], heads)
    footer = ["".join(rule(width, bars, BOX["bl"], BOX["tu"], BOX["br"], BOX["h"]))]
    items = []
    for p in by_code(table(folder, "ctac"), "COD_CTAR"):
        if p["ARIF"] != arif:
            items.append(None)
            continue
        line = body(width, bars)
        at(line, 2, p["ALT_COD"], 5)
        at(line, 11, p["ALT_DESCR"], 45)
        at(line, 73, ez(p["PREZZO"]), 11)
        items.append("".join(line))
    return paginate(header, footer, items)


def printed(path):
    data = open(path, "rb").read().decode("cp437")
    pieces = data.split("\f")
    pages = []
    for piece in pieces[:-1]:
        lines = piece.split("\r\n")[1:]  # printer codes before the first line
        pages.append(lines)
    if pieces[-1].count("\r\n"):
        raise SystemExit("lines after the last form feed")
    return pages


def main():
    folder, path, kind = sys.argv[1:4]
    if kind == "ctar":
        want = ctar(folder, False)
    elif kind == "ctarconv":
        want = ctar(folder, True)
    elif kind == "cope":
        want = cope(folder)
    else:
        want = conv(folder, int(sys.argv[4]))
    got = printed(path)
    for n, (w, g) in enumerate(zip(want, got), 1):
        for i in range(max(len(w), len(g))):
            wl = w[i] if i < len(w) else "<none>"
            gl = g[i] if i < len(g) else "<none>"
            if wl != gl:
                print("page %d line %d\nwant %r\ngot  %r" % (n, i + 1, wl, gl))
                return
    if len(want) != len(got):
        print("pages: want %d got %d" % (len(want), len(got)))
        return
    print("ok", len(got))


main()
