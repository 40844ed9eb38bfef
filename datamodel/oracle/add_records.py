# Appends records to existing tables with an independent dBASE writer.
# Usage: add_records.py FOLDER TABLE FIELD=VALUE[;FIELD=VALUE...] [TABLE ROW ...]
# Dates are written yyyy-mm-dd; numbers and texts as they stand.
import datetime
import os
import sys

import dbf


def table_path(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    raise SystemExit("no table " + name)


folder = sys.argv[1]
args = sys.argv[2:]
for name, row in zip(args[0::2], args[1::2]):
    table = dbf.Table(table_path(folder, name), codepage="cp437")
    table.open(dbf.READ_WRITE)
    record = {}
    for pair in row.split(";"):
        field, value = pair.split("=", 1)
        kind = chr(table.field_info(field.lower())[0])
        if kind == "N":
            record[field.lower()] = float(value) if "." in value else int(value)
        elif kind == "D":
            record[field.lower()] = datetime.date.fromisoformat(value) if value else None
        elif kind == "L":
            record[field.lower()] = value == "T"
        else:
            record[field.lower()] = value
    table.append(record)
    table.close()
