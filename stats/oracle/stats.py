# The practice statistics recomputed from the tables with an independent
# dBASE reader, for comparison with what the program printed or showed.
# Usage:
#   stats.py list FOLDER CODE OPE FROM TO FLAG NOTES
#       one line per listed item, "|"-separated as the list prints its
#       columns, then "TOTALS|finished|suspended|new|count"
#   stats.py count FOLDER CODE OPE FROM TO FLAG
#       one line per tariff code: code|list price|lowest|highest|count
#   stats.py year FOLDER YEAR
#       "M|month|susp amount|susp n|fin amount|fin n|invoiced|invoices|quotes",
#       then "U|started amount|items|quotes" and "U|..." for the not started
# Dates are yyyymmdd or "-" for none; amounts as the "@EZ 9999,999.99"
# picture shows them, trimmed ("" for zero).
import decimal
import os
import sys

from dbfread import DBF

D = decimal.Decimal


def table(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower() + ".dbf":
            return list(DBF(os.path.join(folder, entry), encoding="cp437", char_decode_errors="replace"))
    raise SystemExit("no table " + name)


def money(value):
    return D(str(value or 0)).quantize(D("0.01"), rounding=decimal.ROUND_HALF_UP)


def euro(amount):
    if amount == 0:
        return ""
    sign = "-" if amount < 0 else ""
    whole, cents = f"{abs(amount):.2f}".split(".")
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    return sign + ".".join(groups) + "," + cents


def date_key(d):
    return d.strftime("%Y%m%d") if d else ""


def dmy(d):
    return d.strftime("%d-%m-%Y") if d else "  -  -    "


def passes(item, code, ope, first, last, flag):
    if code.strip() and code != (item["COD_TAR"] or "").upper():
        return False
    if ope.strip() and ope != (item["COD_OPE"] or "").upper():
        return False
    done = date_key(item["DESEGUITO"])
    undated_ok = flag == "S" and not done
    if first and first > done and not undated_ok:
        return False
    if last and last < done and not undated_ok:
        return False
    return True


def items_in_tariff_order(folder, code):
    items = [i for i in table(folder, "cdat")]
    # The index keeps equal keys in record order.
    items.sort(key=lambda i: (i["COD_TAR"] or "").ljust(3))
    if code.strip():
        items = [i for i in items if (i["COD_TAR"] or "").ljust(3) == code]
    return items


def list_items(folder, code, ope, first, last, flag, notes):
    quotes = {q["RIF"]: q for q in table(folder, "cint")}
    patients = {p["CRIF"]: p for p in table(folder, "ccli")}
    totals = {"F": D(0), "S": D(0), "N": D(0)}
    count = 0
    for item in items_in_tariff_order(folder, code):
        if not passes(item, code, ope, first, last, flag):
            continue
        quote = quotes.get(item["RIF"], {})
        patient = patients.get(quote.get("CRIF"), {})
        price, listed = money(item["PREZZO"]), money(item["TARIFFARIO"])
        if price == listed:
            variation = ""
        else:
            pct = 0 if listed == 0 else abs((listed - price) / listed * 100)
            pct = int(D(pct).quantize(D(1), rounding=decimal.ROUND_HALF_UP))
            figure = "***" if pct > 999 else str(pct)
            variation = ("sconto: " if price < listed else "maggiorazione: ") + figure + " %"
        pc, pn = (patient.get("COGNOME") or "").strip(), (patient.get("NOME") or "").strip()
        qc, qn = (quote.get("COGNOME") or "").strip(), (quote.get("NOME") or "").strip()
        name = (item["ANNOTAZIO"] or "") if notes == "S" else (pc + " " + pn).strip()
        print("|".join(x.rstrip() for x in [
            item["COD_OPE"] or "", item["COD_TAR"] or "", item["STATO"] or "",
            dmy(item["DESEGUITO"]),
            str(int(price.quantize(D(1), rounding=decimal.ROUND_HALF_UP))),
            variation, dmy(quote.get("DPREVE")), name[:30].rstrip(),
            "SI" if (pc != qc or pn != qn) else ""]))
        state = (item["STATO"] or "").upper()
        if state in totals:
            totals[state] += price * (item["NUMERO"] or 1)
        count += 1
    print("|".join(["TOTALS", euro(totals["F"]), euro(totals["S"]), euro(totals["N"]), str(count)]))


def count_items(folder, code, ope, first, last, flag):
    tariffs = {t["COD"]: t for t in table(folder, "ctar")}
    groups = {}
    order = []
    for item in items_in_tariff_order(folder, code):
        key = item["COD_TAR"] or ""
        if key not in groups:
            groups[key] = [D(0), D(0), 0]
            order.append(key)
        if not passes(item, code, ope, first, last, flag):
            continue
        g = groups[key]
        price = money(item["PREZZO"])
        if g[0] == 0 or (price != 0 and price < g[0]):
            g[0] = price
        g[1] = max(g[1], price)
        g[2] += 1
    for key in order:
        t = tariffs.get(key.ljust(3), {})
        low, high, n = groups[key]
        print("|".join([key.rstrip(), euro(money(t.get("PREZZO"))), euro(low), euro(high), str(n)]))


def year_figures(folder, year):
    months = {m: [D(0), 0, D(0), 0, D(0), 0, 0] for m in range(1, 13)}
    for inv in table(folder, "cfat"):
        d = inv["DEMISS"]
        if d and (year == 0 or d.year == year):
            months[d.month][4] += money(inv["IMPORTO"])
            months[d.month][5] += 1
    for q in table(folder, "cint"):
        d = q["DPREVE"]
        if d and d.year == year:
            months[d.month][6] += 1
    by_quote = {}
    for item in table(folder, "cdat"):
        by_quote.setdefault(item["RIF"], []).append(item)
    started, not_started = [D(0), 0, 0], [D(0), 0, 0]
    for q in sorted(table(folder, "cint"), key=lambda q: q["RIF"]):
        items = sorted(by_quote.get(q["RIF"], []), key=lambda i: i["IDX"])
        state = 0
        undated = [D(0), 0]
        for i in items:
            weight = (i["NUMERO"] or 0) if (i["IDX"] or 0) > 256 else 1
            value = money(i["PREZZO"]) * weight
            st = i["STATO"] or ""
            d = i["DESEGUITO"]
            if not d:
                undated[0] += value
                undated[1] += 1
            elif d.year == year and st in ("S", "F"):
                at = 0 if st == "S" else 2
                months[d.month][at] += value
                months[d.month][at + 1] += 1
            if state == 0:
                state = {"N": 1, "S": 3, "F": 2}.get(st, 0)
            elif (state == 2 and st != "F") or (state == 1 and st != "N"):
                state = 3
        line = started if state == 3 else not_started
        line[0] += undated[0]
        line[1] += undated[1]
        if state == 3:
            started[2] += 1
        if state == 1:
            not_started[2] += 1
    for m in range(1, 13):
        f = months[m]
        print("|".join(["M", str(m), euro(f[0]), str(f[1]), euro(f[2]), str(f[3]), euro(f[4]),
                        str(f[5]), str(f[6])]))
    for line in (started, not_started):
        print("|".join(["U", euro(line[0]), str(line[1]), str(line[2])]))


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "year":
        year_figures(folder, int(sys.argv[3]))
        return
    code, ope = sys.argv[3].ljust(3), sys.argv[4].ljust(2)
    first = "" if sys.argv[5] == "-" else sys.argv[5]
    last = "" if sys.argv[6] == "-" else sys.argv[6]
    if mode == "list":
        list_items(folder, code, ope, first, last, sys.argv[7], sys.argv[8])
    else:
        count_items(folder, code, ope, first, last, sys.argv[7])


main()
