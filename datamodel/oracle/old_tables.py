# Writes tables with older structures into a folder: a widened field and a
# memo that became text (cope), a renamed field (conv), fields in another
# order (ctar).
import datetime
import sys

import dbf

folder = sys.argv[1]


def make(name, layout, rows, deleted=()):
    t = dbf.Table(folder + "/" + name, layout, dbf_type="db3", codepage="cp437")
    t.open(dbf.READ_WRITE)
    for row in rows:
        t.append(row)
    for row in deleted:
        t.append(row)
        dbf.delete(t[-1])
    t.close()


make("cope.dbf", "COD C(2); DESCR C(20); NOTE M",
     [("01", "ROSSI MARIO", "@  nota lunga"), ("02", "BIANCHI", "  breve  ")],
     deleted=[("03", "CANCELLATO", "x")])
make("conv.dbf", "ARIF N(6,0); DESCRIZ C(40); SCONTO N(5,2)", [(1, "CONVENZIONE A", 10.5)])
make("ctar.dbf",
     "DESCR C(45); COD C(3); PREZZO N(12,2); LIRE N(9,0); DATA D; NOTE C(60); UPD_RICHIA L",
     [("VISITA", "V01", 50.25, 0, datetime.date(2019, 3, 22), "nota", True)])
