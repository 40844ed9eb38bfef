"""Rebuilds the printed invoice from the tables as dbfread reads them, with
its own arithmetic (decimal, halves away from zero), and compares it line by
line with the print file once the printer sequences are taken out.

usage: printout.py FOLDER PRINTFILE FRIF MODE COPIES [conforme]
MODE 0 prints the subject, 1 also the items of a settlement; COPIES is how
many copies the file must hold; "conforme" when the copy wording was chosen.
Prints "ok" and the page count, or the first difference.
"""
import os
import re
import sys
from decimal import ROUND_HALF_UP, Decimal

import dbfread
from dbfread import FieldParser

ESC = "\x1b"
LETTERHEAD, BODY, PAYMENT, SMALL = ESC + "(s10h9B", ESC + "(s9h6B", ESC + "(s11h9B", ESC + "(s15h6B"
# A PCL sequence: ESC, a parameter character, an optional group character,
# then values each closed by a letter (lower case goes on, upper case ends).
PCL = re.compile(r"\x1b[!-/][`-~]?(?:[-+]?[0-9.]*[`-~])*[-+]?[0-9.]*[@-^]")
FIVE = " " * 5
CENT = Decimal("0.01")
PAYMENT_LINE, FOOTER_LINE, PAGE_LINES = 53, 57, 62
NOT_DEDUCTIBLE = SMALL + "Indetraibile ai sensi dell'art.85 della Legge di Bilancio 2020"


class Exact(FieldParser):
    """Numbers as the decimals written in the file."""

    def parseN(self, field, data):
        text = data.strip().decode("ascii")
        return Decimal(text) if text else Decimal(0)


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), encoding="cp437",
                                    char_decode_errors="strict", parserclass=Exact))
    raise SystemExit("no table " + name)


def num(value):
    return int(Decimal(str(value).strip() or "0"))


def clean(text):
    return "".join(" " if ord(c) < 32 or ord(c) == 127 else c for c in (text or ""))


def rounded(value):
    return value.quantize(CENT, rounding=ROUND_HALF_UP)


def figure(value, width):
    """A positive amount with thousands dot and decimal comma, blank when 0."""
    if value == 0:
        return " " * width
    whole, cents = ("%.2f" % rounded(value)).split(".")
    groups = [whole[max(0, i - 3):i] for i in range(len(whole), 0, -3)][::-1]
    return (".".join(groups) + "," + cents).rjust(width)


def amount(value):
    return figure(value, 11)


def rate(value):
    return str(int(value.quantize(Decimal(1), rounding=ROUND_HALF_UP))).rjust(2)


def total_line(label, text):
    line = list("░....." + " " * 34 + "░░░░,░░░.░░" + " " * 10)
    line[0:len(label)] = label
    line[40:40 + len(text)] = text
    return FIVE + "".join(line)


RULE = FIVE + " " * 39 + "─" * 13


def wrap(text, width):
    """Word wrap of a memo: hard line ends, tabs of 4, a long word cut."""
    if not text:
        return []
    text = text.replace("\r\n", "\n")
    if text.endswith("\n"):
        text = text[:-1]
    out = []
    for hard in text.split("\n"):
        line = ""
        for c in hard:
            line += " " * (4 - len(line) % 4) if c == "\t" else c
        while len(line) > width:
            cut = line.rfind(" ", 0, width + 1)
            if cut > 0:
                out.append(line[:cut])
                line = line[cut + 1:]
            else:
                out.append(line[:width])
                line = line[width:]
        out.append(line)
    return [clean(line) for line in out]


def gather(text, width):
    """Words gathered into lines of the width, one empty line for no words."""
    lines, current = [], None
    for word in text.split(" "):
        if not word:
            continue
        if current is None:
            current = word
        elif len(current) + 1 + len(word) <= width:
            current += " " + word
        else:
            lines.append(current)
            current = word
    lines.append(current or "")
    return lines


class Copy:
    def __init__(self, header):
        self.header = header
        self.pages = [[]]
        self.count = 0
        self.page = 0

    def say(self, line="", counted=True):
        self.pages[-1].append(line)
        self.count += counted

    def new_page(self, number=None):
        self.page = number if number else self.page + 1
        if self.pages[-1]:
            self.pages.append([])
        self.count = 0
        for line in self.header(self.page):
            self.say(line)

    def segue(self, lead):
        self.say(lead + "* segue *")
        self.new_page()


def main():
    folder, path, frif, mode, copies = sys.argv[1:6]
    frif, mode, copies = int(frif), int(mode), int(copies)
    wording = "COPIA CONFORME ALL'ORIGINALE" if sys.argv[6:] == ["conforme"] else ""

    setup = table(folder, "csetup")[0]
    cfat = table(folder, "cfat")
    inv = next(r for r in cfat if num(r["FRIF"]) == frif)
    rif = num(inv["RIF"])
    quote = next(r for r in table(folder, "cint") if num(r["RIF"]) == rif)
    tipo = inv["TIPO"].strip().upper()
    demiss = inv["DEMISS"]
    letter = clean(setup["L1"]).strip()
    postscript = setup["PSFATT"] or ""

    def header(page):
        lines = [LETTERHEAD + clean(setup["M1"])]
        lines += [clean(setup["M%d" % i]) for i in range(2, 8)]
        lines += ["", ""]

        def trim(name):
            return clean(quote[name]).strip()
        pieces = gather(trim("TITOLO"), 35) + gather(trim("COGNOME") + " " + trim("NOME"), 35)
        if trim("NOTA"):
            pieces += gather(trim("NOTA"), 35)
        pieces += gather(trim("INDIRIZZO"), 35)
        pieces += gather("%s %s (%s)" % (trim("CAP"), trim("CITTA"), trim("SP")), 35)
        for i in range(7):
            lines.append(BODY + " " * 35 + pieces[i] if i < len(pieces) else "")
        cf = trim("CF")
        if cf:
            lines.append(" " * 35 + ("C.F.:" if len(cf) == 16 else "Iva:") + cf)
        lines += ["", FIVE + clean(setup["D1"]).strip() + ", li " + demiss.strftime("%d-%m-%Y"), ""]
        title = FIVE + ("NOTA DI CREDITO N. " if tipo == "N" else "FATTURA N. ")
        # The number as the XML file has it: the series' first three letters
        # after it when the series has any.
        series = (inv["VERSIONEPA"] or "").strip()[:3].upper()
        title += str(inv["NUMERO"]) + ("/" + series if series else "")
        title += ("/" + letter if letter else "") + "/%04d" % demiss.year
        if page >= 2:
            title += "  PAGINA N° %d" % page
        lines += [title + "  " + wording, ""]
        return lines

    c = Copy(header)
    c.new_page(1)
    c.say()
    c.say(FIVE + BODY + "OGGETTO:")
    c.say(FIVE + "--------")
    subject = inv["OGGETTO"] or ""
    if subject.startswith("@"):
        subject = subject[3:]
    for line in wrap(subject, 57):
        if c.count > PAGE_LINES:
            c.segue("")
        c.say(FIVE + line)
    if mode == 1 and tipo == "S":
        items(folder, rif, c, postscript)
    else:
        # The program's rule: the totals need twelve lines before the payment.
        if c.count + 12 > PAYMENT_LINE:
            c.segue(FIVE)
        for _ in range(3):
            c.say()

    importo, sconto, bollo = inv["IMPORTO"], inv["SCONTO"], inv["BOLLO"]
    iva, ra = inv["IVA"], inv["RA"]
    taxable = importo - sconto
    vat = rounded(taxable * iva / 100)
    withholding = rounded(taxable * ra / 100)
    due = taxable + vat - withholding + bollo
    details = sconto or ra or iva or bollo

    def detail_lines(first, vat_label, stamp_label):
        """The block of discount, VAT, withholding and stamp under its first line."""
        c.say(total_line(first[0], amount(importo) + first[1]))
        if sconto:
            c.say(total_line("SCONTO", amount(sconto) + " -  euro"))
        if iva:
            c.say(total_line("%s%s%% su:%s" % (vat_label, rate(iva), amount(taxable)),
                             amount(vat) + " +  euro"))
        if ra:
            c.say(total_line("RIT.ACC.:%s%% su:%s" % (rate(ra), amount(taxable)),
                             amount(withholding) + " -  euro"))
        if bollo:
            c.say(total_line(stamp_label, amount(bollo) + " +  euro"))
        c.say(RULE)
    if tipo in ("S", "Z"):
        if tipo == "S":
            quote_invoices = [r for r in cfat if num(r["RIF"]) == rif]
            gross = sum((-r["IMPORTO"] if r["TIPO"].strip().upper() == "N" else r["IMPORTO"])
                        for r in quote_invoices)
            c.say(total_line("TOTALE", amount(gross) + " =  euro"))
            for r in quote_invoices:
                if num(r["FRIF"]) == frif:
                    continue
                series = clean(r["VERSIONEPA"])[:3].ljust(3)
                label = "ACCONTO DEL %s FATT.Nr:%s/%4d" % (r["DEMISS"].strftime("%d-%m-%Y"),
                                                           series, r["NUMERO"])
                credit = r["TIPO"].strip().upper() == "N"
                c.say(total_line(label, amount(r["IMPORTO"]) + (" +  euro" if credit else " -  euro")))
            c.say(RULE)
        if details:
            detail_lines(("SUB TOTALE RIMANENZA", " =  euro"), "IVA.:", "BOLLO:")
        c.say(total_line("TOTALE AVERE A SALDO:", amount(due) + " =  euro"))
    else:
        if details:
            detail_lines(("TOTALE", "    euro"), "IVA:", "BOLLO")
        c.say(total_line("IN ACCONTO  " if tipo == "A" else "TOTALE AVERE", amount(due) + " =  euro"))
    c.say(RULE)
    c.say(FIVE + " " * 42 + "S.E. & O.")

    while c.count < PAYMENT_LINE:
        c.say()
    mpag = clean(inv["MPAG"]).strip()
    payment = {"MP01": "MP01 Contanti: " + NOT_DEDUCTIBLE, "MP02": "MP02 Assegno bancario",
               "MP05": "MP05 Bonifico", "MP08": "MP08 Carta Credito/Bancomat"}
    c.say(FIVE + PAYMENT + payment.get(mpag, mpag + NOT_DEDUCTIBLE), counted=False)
    flag = inv["FLG_NO730"].strip().upper()
    if flag in ("S", "N"):
        c.say()
        c.say(BODY + FIVE + SMALL +
              "Visto l'Art.2 comma 1 del Decreto 31/07/2015, ai sensi dell'art.7 del Codice")
        c.say(BODY + FIVE + PAYMENT + ("NON AUTORIZZO " if flag == "N" else "AUTORIZZO ") + SMALL +
              " alla trasmissione telematica dei dati.")
    while c.count < FOOTER_LINE:
        c.say()
    footer = wrap(postscript, 85) if postscript.strip() else []
    if not footer and iva == 0:
        footer = ["Esente da IVA ai sensi degli articoli 10 e 18 del D.P.R. 633/72 e "
                  "successive modificazioni."]
    footer.append("Documento stilato nel rispetto del Regolamento Europeo (UE) n. 679/2016.")
    for line in footer:
        c.say(BODY + FIVE + SMALL + line, counted=False)

    got = compare(path, c.pages * copies)
    if tipo == "S":
        balance(sum(got[:len(c.pages)], []), importo)


def items(folder, rif, c, postscript):
    tariffs = {r["COD"].strip(): clean(r["DESCR"]) for r in table(folder, "ctar")}
    rows = sorted((r for r in table(folder, "cdat") if num(r["RIF"]) == rif), key=lambda r: num(r["IDX"]))
    rule = FIVE + "─" * 63
    c.say(rule)
    c.say(FIVE + "DENTE COD OPERAZIONE                             QTA'   IMPORTO")
    c.say(rule)
    for r in rows:
        if c.count > PAGE_LINES:
            c.segue("")
        if r["STATO"].strip().upper() not in ("S", "F", "N"):
            continue
        idx = num(r["IDX"])
        line = [" "] * 60
        general = idx > 256
        if not general:
            tooth = fdi(idx)
            line[1:3] = ("%2d" % tooth) if tooth else "  "
        code = clean(r["COD_TAR"]).strip()[:5]
        line[4:4 + len(code)] = code
        descr = tariffs.get(r["COD_TAR"].strip(), "").strip()[:39]
        line[10:10 + len(descr)] = descr
        if general:
            line[50:53] = "%3d" % r["NUMERO"]
        line[54:63] = figure(r["PREZZO"], 9)
        c.say(FIVE + "".join(line))
    c.say(FIVE + "─" * 62)
    if c.count > 47 - len(wrap(postscript, 45)):
        c.segue(FIVE)
    else:
        c.say()


def fdi(slot):
    """The FDI tooth of a chart slot: 17 columns of 16 rows, the last general."""
    column = (slot - 1) // 16 + 1
    row = slot - 16 * (column - 1)
    if column > 16:
        return 0
    if column > 8:
        return (20 if row <= 8 else 30) + column - 8
    return (10 if row <= 8 else 40) + 9 - column


def printed(path):
    data = open(path, "rb").read().decode("cp437")
    pieces = data.split("\f")
    if not pieces[0].split("\r\n")[0].endswith(ESC + "(10U" + ESC + "(s0T"):
        raise SystemExit("no PC-8 symbol set and line-printer typeface before the first line")
    if "\r\n" in pieces[-1]:
        raise SystemExit("lines after the last form feed")
    return [piece.split("\r\n")[1:] for piece in pieces[:-1]]


def compare(path, want):
    got = printed(path)
    if len(want) != len(got):
        raise SystemExit("pages: want %d got %d" % (len(want), len(got)))
    for p, (w, g) in enumerate(zip(want, got), 1):
        for i in range(max(len(w), len(g))):
            a = w[i] if i < len(w) else None
            b = g[i] if i < len(g) else None
            if a is None or b is None or PCL.sub("", a).rstrip() != PCL.sub("", b).rstrip():
                raise SystemExit("page %d line %d:\nwant %r\ngot  %r" % (p, i + 1, a, b))
            if PCL.findall(a) != PCL.findall(b):
                raise SystemExit("page %d line %d printer sequences:\nwant %r\ngot  %r"
                                 % (p, i + 1, PCL.findall(a), PCL.findall(b)))
    print("ok %d" % len(got))
    return got


def balance(lines, importo):
    """On the printed page: TOTALE less the invoices before equals this one."""
    def value(line):
        text = line[45:56].strip().replace(".", "").replace(",", ".")
        return Decimal(text or "0")
    total = rest = None
    for line in (PCL.sub("", line) for line in lines):
        label = line[5:]
        if label.startswith("TOTALE") and line[56:59] == " = " and total is None:
            total = value(line)
        elif label.startswith("ACCONTO DEL "):
            rest = (rest or Decimal(0)) + (value(line) if line[57] == "+" else -value(line))
    left = total + (rest or 0)
    if left != importo:
        raise SystemExit("TOTALE %s and the invoices before leave %s, not %s" % (total, left, importo))
    print("balance %s" % left)


main()
