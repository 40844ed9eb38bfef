# Tax codes and VAT numbers with the verdict of python-stdnum, one per line:
# "<code>|<1 valid, 0 invalid>".
import random
import sys

from stdnum import luhn
from stdnum.it import codicefiscale

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"
MONTHS = "ABCDEHLMPRST"
DIGIT_AT = (6, 7, 9, 10, 12, 13, 14)
OMOCODIA = "LMNPQRSTUV"


def letters(n):
    return "".join(rng.choice(LETTERS) for _ in range(n))


def digits(n):
    return "".join(rng.choice(DIGITS) for _ in range(n))


def tax_code():
    day = rng.randint(1, 28) + rng.choice((0, 40))
    body = (letters(6) + digits(2) + rng.choice(MONTHS) + "%02d" % day + letters(1)
            + digits(3))
    return body + codicefiscale.calc_check_digit(body)


out = []
for _ in range(200):
    code = tax_code()
    assert codicefiscale.is_valid(code), code
    out.append((code, 1))
    # One character changed breaks the check letter.
    i = rng.randrange(16)
    pool = DIGITS if i in DIGIT_AT else LETTERS
    changed = code[:i] + rng.choice(pool.replace(code[i], "")) + code[i + 1:]
    out.append((changed, int(codicefiscale.is_valid(changed))))
    # Digits replaced by their letters, with the check letter computed again.
    body = list(code[:15])
    for p in rng.sample(DIGIT_AT, rng.randint(1, 7)):
        body[p] = OMOCODIA[int(body[p])]
    body = "".join(body)
    omocodic = body + codicefiscale.calc_check_digit(body)
    out.append((omocodic, int(codicefiscale.is_valid(omocodic))))
    # The same letters with the check letter of the plain code.
    stale = body + code[15]
    out.append((stale, int(codicefiscale.is_valid(stale))))
for _ in range(200):
    body = digits(10)
    number = body + luhn.calc_check_digit(body)
    out.append((number, int(luhn.is_valid(number))))
    i = rng.randrange(11)
    changed = number[:i] + rng.choice(DIGITS.replace(number[i], "")) + number[i + 1:]
    out.append((changed, int(luhn.is_valid(changed))))
for code, valid in out:
    print("%s|%d" % (code, valid))
