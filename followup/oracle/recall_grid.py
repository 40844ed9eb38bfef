"""Recall cycles computed with python3-dateutil: for each start day, period
and chosen month, whether the patient is due and the day of the recall."""
import datetime

from dateutil.relativedelta import relativedelta


def months(d):
    return 12 * d.year + d.month


def main():
    day = datetime.date(2023, 1, 1)
    chosen = [datetime.date(y, m, 1 + (m * 7) % 28) for y in (2022, 2023, 2024, 2025)
              for m in range(1, 13)]
    out = []
    while day.year < 2025:
        for period in range(1, 14):
            for sel in chosen:
                m = months(sel) - months(day)
                due = m != 0 and m % period == 0
                line = "%s %02d %s %d" % (day.strftime("%Y%m%d"), period, sel.strftime("%Y%m%d"),
                                         1 if due else 0)
                if due:
                    r = day + relativedelta(months=m)
                    if r.weekday() == 6:
                        r -= datetime.timedelta(days=2)
                    elif r.weekday() == 5:
                        r -= datetime.timedelta(days=1)
                    line += " " + r.strftime("%Y%m%d")
                out.append(line)
        day += datetime.timedelta(days=5)
    print("\n".join(out))


main()
