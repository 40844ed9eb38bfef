# Prints the cells of a workbook's first sheet with their types, one row a
# line: "row: cell|cell|...", each cell "-" (empty), "i:12", "f:1.5",
# "d:2020-01-31", "b:True" or "s:text".
# Usage: read_xlsx.py BOOK [COLUMNS]
import datetime
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
columns = int(sys.argv[2]) if len(sys.argv) > 2 else sheet.max_column


def shown(cell):
    v = cell.value
    if v is None or v == "":
        return "-"
    if isinstance(v, bool):
        return "b:" + str(v)
    if isinstance(v, datetime.datetime):
        if not cell.is_date:
            return "?:" + str(v)
        return "d:" + v.date().isoformat()
    if isinstance(v, int):
        return "i:" + str(v)
    if isinstance(v, float):
        return ("i:%d" % v) if v.is_integer() else "f:" + repr(v)
    return "s:" + str(v)


for r in range(1, sheet.max_row + 1):
    print("%d: %s" % (r, "|".join(shown(sheet.cell(r, c)) for c in range(1, columns + 1))))
