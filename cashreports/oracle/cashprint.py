"""What the cash-book report oracles share: the tables as dbfread reads them,
the number pictures and the page frame; the print file is cut into pages
and compared by the cash book's own oracle module."""
import datetime
import decimal
import os
import sys

import dbfread

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "cashbook", "oracle"))
import printout  # noqa: E402
from printout import clean  # noqa: E402,F401

D = decimal.Decimal
MONTHS = ["Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
          "Settembre", "Ottobre", "Novembre", "Dicembre"]
OPERATIONS = {"1": "DA BANCA A CASSA", "2": "DA CASSA A BANCA", "BE": "ENTRATE BANCA   ",
              "CE": "ENTRATE CASSA   ", "BU": "USCITE BANCA    ", "CU": "USCITE CASSA    "}


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name + ".dbf":
            return [dict(r, _recno=i + 1) for i, r in
                    enumerate(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                          char_decode_errors="strict"))]
    raise SystemExit("no table " + name)


def text(v):
    return "" if v is None else str(v)


def amount(v):
    return D(str(v or 0)).quantize(D("0.01"))


def dtos(d):
    return d.strftime("%Y%m%d") if d else "        "


def date_arg(s):
    return datetime.datetime.strptime(s, "%Y%m%d").date() if s else None


def ddmmyyyy(d):
    return d.strftime("%d-%m-%Y") if d else "  -  -    "


def at(line, column, value):
    """The value written from `column` (from 1), the line growing if needed."""
    line = line.ljust(column - 1 + len(value))
    return line[:column - 1] + value + line[column - 1 + len(value):]


def ending(line, last, value):
    return at(line, max(1, last - len(value) + 1), value[max(0, len(value) - last):])


def picture(n, width, points):
    """@EZ 999999.99 (with `points` the thousands separated): blank at zero,
    a wider figure in full."""
    if n == 0:
        return " " * width
    whole, cents = divmod(abs(n) * 100, 100)
    w = "{:,}".format(int(whole)).replace(",", ".") if points else str(int(whole))
    s = ("-" if n < 0 else "") + w + "," + "%02d" % int(cents)
    return s.rjust(width)


def upper_ascii(s):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def lower_ascii(s):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)


def signs(folder):
    """Category code -> (its type's sign, its account flag, its type code)."""
    tipi = {int(t["TRIF"] or 0): t for t in table(folder, "tipi")}
    out = {}
    for c in table(folder, "cate"):
        crif = int(c["CRIF"] or 0)
        if crif in out:
            continue
        t = tipi.get(int(c["TRIF"] or 0))
        segno = upper_ascii(text(t["SEGNO"]).strip()) if t else ""
        out[crif] = (segno, upper_ascii(text(c["FLG_CB"]).strip()), int(c["TRIF"] or 0))
    return out


def heading(folder):
    rows = table(folder, "csetup")
    return clean(rows[0]["HDRSTP"]) if rows else "Studio Dentistico Dr."


def setting(folder, name):
    rows = table(folder, "csetup")
    return clean(rows[0][name]) if rows else ""


def header_lines(header, page, today):
    out = []
    for h in header:
        h = h.replace("##", "%2d" % page, 1)
        i = h.find("@@-@@-@@")
        if i >= 0:
            # dd-mm-yyyy fills "@@-@@-@@@@", dd-mm-yy the shorter placeholder
            if h[i:i + 10] == "@@-@@-@@@@":
                h = h[:i] + today + h[i + 10:]
            else:
                h = h[:i] + today[:6] + today[8:] + h[i + 8:]
        out.append(h)
    return out


def compare(want, path):
    """`want` (None: no print job handed on) against the print file."""
    if want is None:
        if os.path.exists(path):
            raise SystemExit("a print file where none was expected")
        print("ok 0")
        return
    if not os.path.exists(path):
        raise SystemExit("no print file")
    print(printout.compare(want, path))
