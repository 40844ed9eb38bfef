"""Rebuilds the printout of the types or categories table from the tables
as dbfread reads them and compares it, page by page, with the print file.

usage: printout.py FOLDER PRINTFILE tipi|cate
Prints "ok" and the page count, or the first difference.
"""
import os
import sys

import dbfread

PAGE = 57


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                    char_decode_errors="strict"))
    raise SystemExit("no table " + name)


def clean(text):
    return "".join(" " if ord(c) < 32 or ord(c) == 127 else c for c in (text or ""))


def at(line, column, text, width):
    text = clean(text)[:width].ljust(width)
    return line[:column - 1] + text + line[column - 1 + width:]


def tipi(folder):
    header = ["┌" + "─" * 47 + "┐",
              "│ TABELLA TIPI                           pag ## │",
              "├─────────┬─────────────────────────────────────┤",
              "│         │                                FLG  │",
              "│  CODICE │ DESCRIZIONE            SEGNO  IMPO  │",
              "├─────────┼─────────────────────────────────────┤"]
    footer = ["└─────────┴─────────────────────────────────────┘"]
    lines = []
    for r in sorted(table(folder, "tipi"), key=lambda r: r["TRIF"]):
        line = "│         │                                     │"
        line = at(line, 5, "%3d" % r["TRIF"], 3)
        line = at(line, 13, r["DESC"], 20)
        line = at(line, 37, r["SEGNO"], 1)
        line = at(line, 44, r["FLGIMPO"], 1)
        lines.append(line)
    return header, footer, lines


def cate(folder):
    rule = "-" * 66
    title = at(" TABELLA CATEGORIE".ljust(66), 60, "pag ##", 6)
    heads = at(at(" " * 66, 53, "COD.", 4), 62, "FLG", 3)
    header = [rule, title, rule, heads,
              "  CODICE ?DESCRIZIONE                               TIPO     C/B  ", rule]
    lines = []
    for r in sorted(table(folder, "cate"), key=lambda r: r["CRIF"]):
        line = " " * 66
        line = at(line, 5, "%3d" % r["CRIF"], 3)
        line = at(line, 13, r["DESC"], 40)
        line = at(line, 55, "%3d" % r["TRIF"], 3)
        line = at(line, 64, r["FLG_CB"], 1)
        lines.append(line)
    return header, [rule], lines


def paginate(header, footer, lines):
    pages, page, count, n = [], [], 0, 1
    for item in lines:
        if count >= PAGE:
            pages.append(page + footer)
            page, count, n = [], 0, n + 1
        if count == 0:
            page += [h.replace("##", "%2d" % n, 1) for h in header]
            count = len(header)
        page.append(item)
        count += 1
    if count:
        pages.append(page + footer)
    return pages


def printed(path):
    data = open(path, "rb").read().decode("cp437")
    pieces = data.split("\f")
    if pieces[-1].count("\r\n"):
        raise SystemExit("lines after the last form feed")
    # The printer codes stand before the first line of the first page.
    return [piece.split("\r\n")[1:] for piece in pieces[:-1]]


def compare(want, path):
    """The pages `want` against the print file: "ok" and the page count, or
    the first difference as the exit message."""
    got = printed(path)
    if len(want) != len(got):
        raise SystemExit("pages: want %d got %d" % (len(want), len(got)))
    for p, (w, g) in enumerate(zip(want, got), 1):
        # Each page ends with the line break before the form feed.
        if g and g[-1] == "":
            g = g[:-1]
        if w != g:
            for i, (a, b) in enumerate(zip(w + [""] * len(g), g + [""] * len(w))):
                if a != b:
                    raise SystemExit("page %d line %d:\nwant %r\ngot  %r" % (p, i + 1, a, b))
    return "ok %d" % len(got)


def main():
    folder, path, kind = sys.argv[1:4]
    header, footer, lines = tipi(folder) if kind == "tipi" else cate(folder)
    print(compare(paginate(header, footer, lines), path))


if __name__ == "__main__":
    main()
