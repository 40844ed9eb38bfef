# The movements screen's fixture written with an independent dBASE writer,
# and table rows read back with an independent reader.
# Usage: movi_fixture.py make FOLDER
#        movi_fixture.py rows FOLDER TABLE FIELD,FIELD...
#        movi_fixture.py days YYYYMMDD OFFSET...   (the dates OFFSET days on)
import datetime
import os
import sys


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
    d = datetime.date
    append(folder, "csetup.dbf", [{"fld_iva": "IVA", "fld_ra": "RIT.ACC.", "fld_cnpaia": "CASSA",
                                   "fld_noniva": "ESENTE", "dispall": "S", "autoprot": True,
                                   "ordmovi": 0, "nrcolpr": 0}])
    append(folder, "tipi.dbf", [
        {"trif": 1, "desc": "ONORARI", "segno": "E", "flgimpo": "S"},
        {"trif": 2, "desc": "SPESE", "segno": "U", "flgimpo": "N"}])
    append(folder, "cate.dbf", [
        {"crif": 1, "desc": "VISITE", "trif": 1, "flg_cb": "B", "perc_nond": 0},
        {"crif": 2, "desc": "AFFITTO", "trif": 2, "flg_cb": "C", "perc_nond": 50}])
    append(folder, "movi.dbf", [
        {"data": d(2024, 1, 10), "crif": 1, "importo": 100, "protocollo": "0040/24",
         "descrizion": "VISITA ROSSI", "data_ins": d(2024, 1, 10)},
        {"data": d(2024, 1, 10), "crif": 2, "importo": 800, "protocollo": "0041/24",
         "descrizion": "AFFITTO GENNAIO", "data_pag": d(2024, 1, 31),
         "data_est": d(2024, 2, 5), "data_ins": d(2024, 1, 10)},
        {"data": d(2024, 1, 12), "crif": 0, "importo": 30, "protocollo": "",
         "descrizion": "SENZA CATEGORIA", "data_ins": d(2024, 1, 12)},
        {"data": d(2024, 1, 15), "crif": 1, "importo": 70, "protocollo": "0039/24",
         "descrizion": "VISITA BIANCHI", "data_ins": d(2024, 1, 15)}])


def rows(folder, name, fields):
    import dbfread

    for r in dbfread.DBF(table_path(folder, name), encoding="cp437"):
        out = []
        for f in fields.split(","):
            v = r[f]
            out.append(v.strftime("%Y%m%d") if isinstance(v, datetime.date) else
                       "" if v is None else str(v).strip())
        print("|".join(out))


if sys.argv[1] == "make":
    make(sys.argv[2])
elif sys.argv[1] == "rows":
    rows(sys.argv[2], sys.argv[3], sys.argv[4])
elif sys.argv[1] == "days":
    start = datetime.datetime.strptime(sys.argv[2], "%Y%m%d").date()
    print(" ".join((start + datetime.timedelta(days=int(n))).strftime("%Y%m%d")
                   for n in sys.argv[3:]))
