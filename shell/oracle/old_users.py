# Writes a users table of the old layout, passwords 8 characters wide and
# stored in clear, into a folder.
import sys

import dbf

t = dbf.Table(sys.argv[1] + "/pwd.dbf",
              "UTENTE C(12); PASSWORD C(8); LIVELLO N(1,0); ENABLEEDIT L; DATA_INS D; DATA_MOD D",
              dbf_type="db3", codepage="cp437")
t.open(dbf.READ_WRITE)
t.append(("ROSSI", "segreto", 7, True, None, None))
t.append(("ADMIN", "KX7ROLEV", 9, True, None, None))
t.close()
