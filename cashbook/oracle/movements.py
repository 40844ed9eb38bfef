# Cash-book fixtures written with an independent dBASE writer, and the
# per-day figures recomputed from the tables with an independent reader.
# Usage: movements.py make FOLDER SEED   (types, categories, movements)
#        movements.py figures FOLDER YYYYMMDD...
# figures prints, per day: the day, the count, then the totals in cents for
# each sign (E U G P S) and taxable flag (S N), in that order.
import datetime
import decimal
import os
import random
import sys


def table_path(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    raise SystemExit("no table " + name)


def make(folder, seed):
    import dbf

    rnd = random.Random(seed)
    tipi = dbf.Table(table_path(folder, "tipi.dbf"), codepage="cp437")
    tipi.open(dbf.READ_WRITE)
    types = {}
    for trif in range(1, 9):
        segno = rnd.choice("EUGPSe ")
        flg = rnd.choice("SNs ")
        types[trif] = (segno, flg)
        tipi.append({"trif": trif, "desc": "TIPO %d" % trif, "segno": segno, "flgimpo": flg})
    tipi.close()
    cate = dbf.Table(table_path(folder, "cate.dbf"), codepage="cp437")
    cate.open(dbf.READ_WRITE)
    for crif in range(1, 16):
        # Some categories point at a type that does not exist.
        cate.append({"crif": crif, "desc": "CATEGORIA %d" % crif, "trif": rnd.randint(1, 10),
                     "flg_cb": rnd.choice("CB12G ")})
    cate.close()
    movi = dbf.Table(table_path(folder, "movi.dbf"), codepage="cp437")
    movi.open(dbf.READ_WRITE)
    first = datetime.date(2024, 3, 1)
    for _ in range(300):
        day = first + datetime.timedelta(days=rnd.randint(0, 9))
        cents = rnd.randint(-5000, 900000)
        movi.append({"data": day, "crif": rnd.randint(0, 17),
                     "importo": decimal.Decimal(cents).scaleb(-2)})
    movi.close()


def figures(folder, days):
    from dbfread import DBF

    def read(name):
        return list(DBF(table_path(folder, name), encoding="cp437"))

    types = {r["TRIF"]: r for r in read("tipi.dbf")}
    cats = {r["CRIF"]: r for r in read("cate.dbf")}
    movs = read("movi.dbf")
    for key in days:
        day = datetime.date(int(key[:4]), int(key[4:6]), int(key[6:]))
        mine = [m for m in movs if m["DATA"] == day]
        out = [key, str(len(mine))]
        for segno in "EUGPS":
            for flg in "SN":
                total = decimal.Decimal(0)
                for m in mine:
                    cat = cats.get(m["CRIF"])
                    typ = types.get(cat["TRIF"]) if cat else None
                    if typ and typ["SEGNO"] == segno and typ["FLGIMPO"] == flg:
                        total += decimal.Decimal(str(m["IMPORTO"]))
                out.append(str(int(total * 100)))
        print(" ".join(out))


if sys.argv[1] == "make":
    make(sys.argv[2], int(sys.argv[3]))
else:
    figures(sys.argv[2], sys.argv[3:])
