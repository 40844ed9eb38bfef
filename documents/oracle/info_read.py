"""Prints the live records of an INFO table as an independent reader sees
them: one line per record, "NAME=value" pairs joined by "|" in the order the
names are given, dates as dd-mm-yyyy, text right-trimmed."""
import sys

import dbfread


def shown(value):
    if value is None:
        return ''
    if hasattr(value, 'strftime'):
        return value.strftime('%d-%m-%Y')
    if isinstance(value, float):
        return '%d' % value if value == int(value) else str(value)
    return str(value).rstrip()


def main(path, names):
    for record in dbfread.DBF(path, encoding='cp437'):
        print('|'.join('%s=%s' % (n, shown(record[n])) for n in names))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2].split(','))
