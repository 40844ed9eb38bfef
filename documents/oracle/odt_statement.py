"""Reads an OpenDocument text with odfpy and prints the text properties of
its automatic styles, every table row (T text or N number cells), and every
span with its style."""
import sys

from odf import table, teletype, text
from odf.namespaces import FONS, OFFICENS, STYLENS, TEXTNS
from odf.opendocument import load

doc = load(sys.argv[1])
for s in doc.automaticstyles.childNodes:
    for tp in s.childNodes:
        if tp.qname == (STYLENS, "text-properties"):
            print("STYLE %s color=%s weight=%s font=%s size=%s" % (
                s.getAttrNS(STYLENS, "name"), tp.getAttrNS(FONS, "color"),
                tp.getAttrNS(FONS, "font-weight"), tp.getAttrNS(STYLENS, "font-name"),
                tp.getAttrNS(FONS, "font-size")))
for t in doc.text.getElementsByType(table.Table):
    print("TABLE")
    for r in t.getElementsByType(table.TableRow):
        cells = []
        for c in r.getElementsByType(table.TableCell):
            if c.getAttrNS(OFFICENS, "value-type") == "float":
                cells.append("N%.2f" % float(c.getAttrNS(OFFICENS, "value")))
            else:
                cells.append("T" + teletype.extractText(c))
        print("ROW " + "|".join(cells))
for p in doc.text.getElementsByType(text.P):
    print("P " + teletype.extractText(p).replace("\n", "/"))
for sp in doc.text.getElementsByType(text.Span):
    print("SPAN %s %s" % (sp.getAttrNS(TEXTNS, "style-name"), teletype.extractText(sp)))
