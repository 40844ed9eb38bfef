# The daily table's and the balance check's fixture written with an
# independent dBASE writer, and their figures recomputed with an independent
# reader and decimal arithmetic.
# Usage: daily.py make FOLDER
#        daily.py totals FOLDER YYYYMMDD...   (per day: count, then cents of
#                                              E/S, U/S, E/N, U/N)
#        daily.py balance FOLDER FIELD FROM TO CRIF TRIF   (dates YYYYMMDD or -)
#        daily.py month YYYYMMDD   (first and last day of the previous month)
import datetime
import decimal
import os
import sys

D = datetime.date


def table_path(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    raise SystemExit("no table " + name)


def append(folder, name, rows):
    import dbf

    t = dbf.Table(table_path(folder, name), codepage="cp437")
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def make(folder):
    append(folder, "tipi.dbf", [
        {"trif": 1, "desc": "ONORARI", "segno": "E", "flgimpo": "S"},
        {"trif": 2, "desc": "SPESE", "segno": "U", "flgimpo": "N"},
        {"trif": 3, "desc": "GIROCONTO", "segno": "G", "flgimpo": "S"},
        {"trif": 4, "desc": "ACQUISTI", "segno": "U", "flgimpo": "S"},
        {"trif": 5, "desc": "RIMBORSI", "segno": "E", "flgimpo": "N"}])
    append(folder, "cate.dbf", [
        {"crif": 1, "desc": "VISITE", "trif": 1, "flg_cb": "B"},
        {"crif": 2, "desc": "AFFITTO", "trif": 2, "flg_cb": "C"},
        {"crif": 3, "desc": "PRELIEVO", "trif": 3, "flg_cb": "1"},
        {"crif": 5, "desc": "MATERIALE", "trif": 4, "flg_cb": "C"},
        {"crif": 6, "desc": "RIMBORSI", "trif": 5, "flg_cb": "B"}])
    m = [
        (D(2025, 3, 10), 1, "100", D(2025, 3, 20), D(2025, 3, 25)),
        (D(2025, 3, 10), 2, "30", D(2025, 3, 12), None),
        (D(2025, 3, 11), 1, "-40", None, D(2025, 4, 1)),
        (D(2025, 1, 5), 5, "200", D(2025, 1, 6), D(2025, 1, 10)),
        (D(2025, 2, 20), 3, "100", D(2025, 3, 16), None),
        (D(2025, 3, 14), 5, "55.50", None, None),
        (D(2025, 3, 15), 6, "12.25", D(2025, 3, 15), None),
        (D(2025, 3, 20), 2, "700", None, D(2025, 2, 1)),
        (D(2024, 12, 31), 1, "999", D(2025, 1, 2), None),
        (D(2025, 4, 2), 1, "80", None, None),
        (None, 1, "7", None, None),
    ]
    append(folder, "movi.dbf", [
        {"data": d, "crif": c, "importo": decimal.Decimal(i), "data_pag": p, "data_est": e}
        for d, c, i, p, e in m])
    append(folder, "costi.dbf", [
        {"rif": 1, "data": D(2025, 3, 10), "ore_1": 8, "ore_2": 9, "data_ins": D(2025, 3, 10)},
        {"rif": 2, "data": D(2025, 3, 11), "ore_1": 0, "ore_2": 4, "data_ins": D(2025, 3, 11)},
        {"rif": 3, "data": D(2025, 3, 12), "data_ins": D(2025, 3, 12)},
        {"rif": 0, "data": D(2025, 3, 14), "data_ins": D(2025, 3, 14)}])


def read(folder, name):
    from dbfread import DBF

    return list(DBF(table_path(folder, name), encoding="cp437"))


def totals(folder, days):
    types = {r["TRIF"]: r for r in read(folder, "tipi.dbf")}
    cats = {r["CRIF"]: r for r in read(folder, "cate.dbf")}
    movs = read(folder, "movi.dbf")
    for key in days:
        day = datetime.datetime.strptime(key, "%Y%m%d").date()
        of_day = [r for r in movs if r["DATA"] == day]
        sums = []
        for segno, flg in (("E", "S"), ("U", "S"), ("E", "N"), ("U", "N")):
            s = decimal.Decimal(0)
            for r in of_day:
                t = types.get(cats.get(r["CRIF"], {}).get("TRIF"))
                if t and t["SEGNO"] == segno and t["FLGIMPO"] == flg:
                    s += decimal.Decimal(str(r["IMPORTO"]))
            sums.append(str(int(s * 100)))
        print(key, len(of_day), " ".join(sums))


def date_arg(s):
    return None if s == "-" else datetime.datetime.strptime(s, "%Y%m%d").date()


def figure(v):
    # European separators: a dot for thousands, a comma for the decimals.
    text = format(v, ",.2f").replace(",", " ").replace(".", ",").replace(" ", ".")
    return " " * 15 if v == 0 else text.rjust(15)


def balance(folder, field, start, end, crif, trif):
    types = {r["TRIF"]: r for r in read(folder, "tipi.dbf")}
    cats = {r["CRIF"]: r for r in read(folder, "cate.dbf")}
    sums = {"ci": decimal.Decimal(0), "co": decimal.Decimal(0), "bi": decimal.Decimal(0),
            "bo": decimal.Decimal(0)}

    def add(r):
        cat = cats.get(r["CRIF"])
        if cat is None:
            return
        t = types.get(cat["TRIF"])
        segno = t["SEGNO"] if t else ""
        amount = decimal.Decimal(str(r["IMPORTO"]))
        f = cat["FLG_CB"]
        go = {("B", "E"): ["bi"], ("B", "U"): ["bo"], ("C", "E"): ["ci"], ("C", "U"): ["co"]}
        names = ["bo", "ci"] if f == "1" else ["co", "bi"] if f == "2" else go.get((f, segno), [])
        for n in names:
            sums[n] += amount

    def passes(r):
        if crif and r["CRIF"] != crif:
            return False
        if trif and cats.get(r["CRIF"], {}).get("TRIF") != trif:
            return False
        return True

    for r in read(folder, "movi.dbf"):
        d = r[field]
        if start is not None:
            if d is None or d < D(start.year, 1, 1):
                continue
            if d < start:
                add(r)
                continue
        if end is not None and d is not None and d > end:
            continue
        if passes(r):
            add(r)
    print("Tot Entrate  Cassa" + figure(sums["ci"]))
    print("Tot Uscite   Cassa" + figure(sums["co"]))
    print("T O T A L E  CASSA" + figure(sums["ci"] - sums["co"]))
    print("Tot Entrate  Banca" + figure(sums["bi"]))
    print("Tot Uscite   Banca" + figure(sums["bo"]))
    print("T O T A L E  BANCA" + figure(sums["bi"] - sums["bo"]))


def month(key):
    day = datetime.datetime.strptime(key, "%Y%m%d").date()
    last = day.replace(day=1) - datetime.timedelta(days=1)
    print(last.replace(day=1).strftime("%Y%m%d"), last.strftime("%Y%m%d"))


if sys.argv[1] == "make":
    make(sys.argv[2])
elif sys.argv[1] == "totals":
    totals(sys.argv[2], sys.argv[3:])
elif sys.argv[1] == "balance":
    balance(sys.argv[2], sys.argv[3], date_arg(sys.argv[4]), date_arg(sys.argv[5]),
            int(sys.argv[6]), int(sys.argv[7]))
elif sys.argv[1] == "month":
    month(sys.argv[2])
