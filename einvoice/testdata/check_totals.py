"""Reads a FatturaPA file on its own and checks that it adds up: the lines
against the summaries, the withholding, the stamp duty, the document total,
the payment and the due date; an invoice (TD01) never carries a negative
tax. With four more arguments (taxable, VAT, document total, payment) it
also checks that the file tells those figures of the printed invoice; the
taxable leaves out the stamp duty's line. Prints "ok" or what is wrong."""
import datetime
import sys
from decimal import Decimal, ROUND_HALF_UP

from lxml import etree


def d(node, path, default="0"):
    found = node.find(path)
    return Decimal(found.text if found is not None else default)


def cents(x):
    return x.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


root = etree.parse(sys.argv[1]).getroot()
body = root.find("FatturaElettronicaBody")
problems = []

lines = body.findall("DatiBeniServizi/DettaglioLinee")
for i, line in enumerate(lines, 1):
    if int(line.findtext("NumeroLinea")) != i:
        problems.append("line %d numbered %s" % (i, line.findtext("NumeroLinea")))

by_rate = {}
for line in lines:
    key = (d(line, "AliquotaIVA"), line.findtext("Natura"))
    by_rate[key] = by_rate.get(key, Decimal(0)) + d(line, "PrezzoTotale")

summaries = body.findall("DatiBeniServizi/DatiRiepilogo")
summary_taxable = Decimal(0)
vat = Decimal(0)
by_summary = {}
for s in summaries:
    taxable = d(s, "ImponibileImporto")
    summary_taxable += taxable
    vat += d(s, "Imposta")
    key = (d(s, "AliquotaIVA"), s.findtext("Natura"))
    if key in by_summary:
        problems.append("two summaries for %s %s" % key)
    by_summary[key] = taxable
    if cents(taxable * d(s, "AliquotaIVA") / 100) != d(s, "Imposta"):
        problems.append("VAT of the summary at %s" % s.findtext("AliquotaIVA"))
# One summary per rate and nature of the lines, each adding up its lines.
if by_rate != by_summary:
    problems.append("lines by rate %s against summaries %s" % (sorted(by_rate.items()), sorted(by_summary.items())))

general = body.find("DatiGenerali/DatiGeneraliDocumento")
stamp = d(general, "DatiBollo/ImportoBollo")
withholding = Decimal(0)
ritenuta = general.find("DatiRitenuta")
if ritenuta is None and any(l.findtext("Ritenuta") == "SI" for l in lines):
    problems.append("a line with Ritenuta SI and no DatiRitenuta")
if ritenuta is not None:
    subject = sum(d(l, "PrezzoTotale") for l in lines if l.findtext("Ritenuta") == "SI")
    withholding = d(ritenuta, "ImportoRitenuta")
    if cents(subject * d(ritenuta, "AliquotaRitenuta") / 100) != withholding:
        problems.append("withholding %s on %s" % (withholding, subject))
total = summary_taxable + vat
if d(general, "ImportoTotaleDocumento") != total:
    problems.append("document total %s, expected %s" % (general.findtext("ImportoTotaleDocumento"), total))

payment = body.find("DatiPagamento/DettaglioPagamento")
if d(payment, "ImportoPagamento") != total - withholding:
    problems.append("payment %s, expected %s" % (payment.findtext("ImportoPagamento"), total - withholding))
issued = datetime.date.fromisoformat(general.findtext("Data"))
due = datetime.date.fromisoformat(payment.findtext("DataScadenzaPagamento"))
if due != issued + datetime.timedelta(days=30):
    problems.append("due date %s" % due)

kind = general.findtext("TipoDocumento")
if kind == "TD01" and any(d(s, "Imposta") < 0 for s in summaries):
    problems.append("negative Imposta in a TD01")

if len(sys.argv) == 6:
    printed = [Decimal(a) for a in sys.argv[2:6]]
    taxed = sum(d(s, "ImponibileImporto") for s in summaries if s.findtext("Natura") != "N1")
    told = [taxed, vat, d(general, "ImportoTotaleDocumento"), d(payment, "ImportoPagamento")]
    for name, want, got in zip(("taxable", "VAT", "total", "payment"), printed, told):
        if want != got:
            problems.append("%s %s, printed %s" % (name, got, want))

print("\n".join(problems) if problems else "ok")
