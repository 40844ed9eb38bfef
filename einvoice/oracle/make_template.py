# Writes a template workbook with "t<row>.<column>" in every cell of rows 1
# to ROWS and columns 1 to 26.
# Usage: make_template.py BOOK ROWS
import sys

import openpyxl

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Documenti"
for r in range(1, int(sys.argv[2]) + 1):
    for c in range(1, 27):
        sheet.cell(r, c, "t%d.%d" % (r, c))
book.save(sys.argv[1])
