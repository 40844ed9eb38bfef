"""What the report oracles share: the tables as dbfread reads them, the
control-byte cleaning and column writing of report lines, the settings
record, and the print file split into pages compared with the rebuilt ones.
"""
import os

import dbfread


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                    char_decode_errors="strict"))
    raise SystemExit("no table " + name)


def clean(text):
    return "".join(" " if ord(c) < 32 or ord(c) == 127 else c for c in (text or ""))


def put(line, column, text, width=None):
    """`text` from 1-based `column`, cut or padded to `width` (whole when
    none), lengthening the line when it runs past its end."""
    text = clean(text)
    if width is not None:
        text = text[:width].ljust(width)
    line = line.ljust(column - 1 + len(text))
    return line[:column - 1] + text + line[column - 1 + len(text):]


def settings(folder):
    """MAXLINE and HDRSTP, the editor's defaults without a record."""
    rows = table(folder, "csetup")
    if not rows:
        return 58, "Studio Dentistico Dr."
    return int(rows[0]["MAXLINE"]), clean(rows[0]["HDRSTP"]).rstrip(" ")


def printed(path):
    """The pages of the print file (code page 437), each a list of lines;
    the printer codes before a page's first line left out."""
    data = open(path, "rb").read().decode("cp437")
    pieces = data.split("\f")
    if pieces[-1].count("\r\n"):
        raise SystemExit("lines after the last form feed")
    return [piece.split("\r\n")[1:] for piece in pieces[:-1]]


def compare(want, path):
    """Prints "ok" and the page count, or the first difference."""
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
