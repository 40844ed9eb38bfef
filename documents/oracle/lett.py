"""Prints the live records of a LETT table as dbfread reads them: RIF, TIPO,
DATA (ISO), OGGETTO, and TESTO as a JSON string, separated by "|"."""
import json
import sys

from dbfread import DBF

for rec in DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict"):
    data = rec["DATA"].isoformat() if rec["DATA"] else ""
    print("%d|%s|%s|%s|%s" % (rec["RIF"], rec["TIPO"].rstrip(), data, rec["OGGETTO"].rstrip(),
                              json.dumps(rec["TESTO"] or "")))
