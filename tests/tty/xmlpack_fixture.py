"""Adds a patient, a quote and invoices of January and February 2020 to the
tables of a data folder the program made, and the issuer data the XML files
need to its main.ini. Usage: xmlpack_fixture.py FOLDER"""
import datetime
import os
import sys

import dbf

folder = sys.argv[1]


def table(name):
    for f in os.listdir(folder):
        if f.lower() == name + ".dbf":
            return dbf.Table(os.path.join(folder, f), codepage="cp437")
    raise SystemExit("missing " + name)


def append(name, **fields):
    t = table(name)
    t.open(dbf.READ_WRITE)
    t.append({k.lower(): v for k, v in fields.items()})
    t.close()


append("ccli", CRIF=1, COGNOME="Bianchi", NOME="Anna", CF="BNCNNA80A41F205U",
       INDIRIZZO="Via Verdi 3", CITTA="Milano", CAP="20100", SP="MI")
append("cint", RIF=10, CRIF=1)
for frif, numero, series, day, mpag in [
    (1, 1, "     ", datetime.date(2020, 1, 15), "MP05"),
    (2, 3, "EST  ", datetime.date(2020, 1, 20), "MP05"),
    (3, 5, "FPR12", datetime.date(2020, 1, 21), "MP05"),
    (4, 7, "     ", datetime.date(2020, 2, 3), "MP05"),
]:
    append("cfat", FRIF=frif, RIF=10, TIPO="A", NUMERO=numero, VERSIONEPA=series,
           IMPORTO=100 + frif, DEMISS=day, MPAG=mpag,
           OGGETTO="Prestazioni odontoiatriche")

with open(os.path.join(folder, "main.ini"), "ab") as ini:
    ini.write(
        b"[xml]\r\nversioneFPR=FPR12\r\nversioneFPA=FPA12\r\n"
        b"xmlns-ds=http://www.w3.org/2000/09/xmldsig#\r\n"
        b"xmlns-p=http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\r\n"
        b"xmlns-xsi=http://www.w3.org/2001/XMLSchema-instance\r\n"
        b"[FatturaElettronica]\r\nmynazione=IT\r\nmycf=RSSMRA70A01F205V\r\n"
        b"mypiva=01234567897\r\nmynome=Mario\r\nmycognome=Rossi\r\nmytitolo=Dott.\r\n"
        b"myinf=Via Roma 1\r\nmycap=20100\r\nmycmn=Milano\r\nmysp=MI\r\n"
        b"mycellulare=0212345678\r\nmyemail=studio@example.it\r\nmyregimefiscale=RF01\r\n"
        b"mytiporitenuta=RT01\r\nmytipodocumento=TD01\r\nmycausalepagamento=A\r\n"
        b"mytipopagamento=TP02\r\nmybanca=Banca di Prova\r\n"
        b"myiban=IT60X0542811101000000123456\r\nmyccitestatoa=Mario Rossi\r\n")
