# The operation code and its name for each account flag and sign given as
# "flag,sign" arguments: the rows tried in order, both upper-cased first.
import sys

ROWS = [("B", "E", 3), ("B", "U", 5), ("C", "E", 4), ("C", "U", 6), ("1", None, 1), ("2", None, 2)]
NAMES = ["indefinita      ", "DA BANCA A CASSA", "DA CASSA A BANCA", "ENTRATE BANCA   ",
         "ENTRATE CASSA   ", "USCITE BANCA    ", "USCITE CASSA    "]

for pair in sys.argv[1:]:
    flag, sign = (s.upper() for s in pair.split(","))
    code = next((c for f, s, c in ROWS if flag == f and (s is None or sign == s)), 0)
    print("%s,%s %d %s" % (pair.split(",")[0], pair.split(",")[1], code, NAMES[code]))
