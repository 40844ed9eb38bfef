"""Tables of a data folder read with dbfread as raw field text, so amounts
stay exact decimals; shared by the cash-report oracles."""
import os
from decimal import Decimal

import dbfread


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return list(dbfread.DBF(os.path.join(folder, f), raw=True))
    raise SystemExit("no " + name)


def dec(raw):
    text = raw.decode("ascii").strip()
    return Decimal(text) if text else Decimal(0)


def text(raw):
    return raw.decode("cp437").strip()
