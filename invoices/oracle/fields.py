# Prints the live records of a table as dbfread reads them, one line each:
# the named fields, "|" between them; numbers with their decimals, dates
# dd-mm-yyyy, texts without trailing blanks.
# Usage: fields.py TABLE.dbf FIELD,FIELD... [deleted]
# With "deleted" the records marked deleted instead.
import sys

from dbfread import DBF

path, names = sys.argv[1], sys.argv[2].split(",")
table = DBF(path, encoding="cp437", char_decode_errors="strict")
decimals = {f.name: f.decimal_count for f in table.fields}


def text(name, v):
    if v is None:
        return ""
    if hasattr(v, "strftime"):
        return v.strftime("%d-%m-%Y")
    if isinstance(v, (int, float)) and decimals[name]:
        return "%.*f" % (decimals[name], v)
    return str(v).rstrip()


for rec in table.deleted if sys.argv[3:] == ["deleted"] else table:
    print("|".join(text(n, rec[n]) for n in names))
