#!/usr/bin/python3
"""Reference answers for the date-time tests, from datetime and zoneinfo.

Reads commands from standard input, one a line, and answers each with one line:
  tm ZONE MS        -> "Y M D h m s wday yday" of the count MS (wday 0 = Sunday)
  set ZONE Y M D h m s -> the count of those local fields, or "skip" for a time
                       that falls in a gap or a fold of the zone
  iso Y M D         -> "isoyear week"
  rfc822 TEXT       -> the count of email.utils.parsedate_to_datetime(TEXT)
  strptime FORMAT<TAB>TEXT -> "Y M D h m s" of time.strptime in the "C" locale,
                       or "none"
Inside the standard range (0 <= MS < 2147483647000; for "set" the years
1970-2037 and the local dates of 1969 and 2038 whose count lies inside it) the
zone's full rules apply; outside it only the zone's standard
offset of today, which the library uses there.
"""
import datetime
import email.utils
import locale
import sys
import time
from zoneinfo import ZoneInfo

STANDARD_OFFSET = {  # seconds east of UTC
    "Europe/Berlin": 3600,
    "America/New_York": -18000,
    "Europe/Lisbon": 0,
    "Australia/Adelaide": 34200,
}
EPOCH_ORDINAL = datetime.date(1970, 1, 1).toordinal()
MS_PER_DAY = 86400000


def fields(d, h, m, s):
    wday = (d.weekday() + 1) % 7
    yday = d.timetuple().tm_yday - 1
    return f"{d.year} {d.month} {d.day} {h} {m} {s} {wday} {yday}"


def tm(zone, ms):
    if 0 <= ms < 2147483647000:
        t = datetime.datetime.fromtimestamp(ms // 1000, ZoneInfo(zone))
        return fields(t.date(), t.hour, t.minute, t.second)
    v = ms + STANDARD_OFFSET[zone] * 1000
    days, rest = divmod(v, MS_PER_DAY)
    d = datetime.date.fromordinal(days + EPOCH_ORDINAL)
    return fields(d, rest // 3600000, rest // 60000 % 60, rest // 1000 % 60)


def set_fields(zone, y, mo, d, h, mi, s):
    # The runtime's years, and the local dates of 1969 and 2038 that the
    # zone's rules put inside the standard range.
    if 1969 <= y <= 2038:
        z = ZoneInfo(zone)
        t0 = datetime.datetime(y, mo, d, h, mi, s, tzinfo=z)
        if 1970 <= y < 2038 or 0 <= t0.timestamp() <= 2147483646:
            t1 = t0.replace(fold=1)
            if t0.utcoffset() != t1.utcoffset():
                return "skip"
            # A time in a gap does not survive the way there and back.
            back = datetime.datetime.fromtimestamp(t0.timestamp(), z)
            if back.replace(tzinfo=None) != t0.replace(tzinfo=None):
                return "skip"
            return str(int(t0.timestamp()) * 1000)
    days = datetime.date(y, mo, d).toordinal() - EPOCH_ORDINAL
    return str(days * MS_PER_DAY + (h * 3600 + mi * 60 + s - STANDARD_OFFSET[zone]) * 1000)


def rfc822(text):
    t = email.utils.parsedate_to_datetime(text)
    return str((t - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)) // datetime.timedelta(milliseconds=1))


def strptime(rest):
    fmt, text = rest.split("\t", 1)
    try:
        t = time.strptime(text, fmt)
    except ValueError:
        return "none"
    return f"{t.tm_year} {t.tm_mon} {t.tm_mday} {t.tm_hour} {t.tm_min} {t.tm_sec}"


def main():
    locale.setlocale(locale.LC_ALL, "C")
    out = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line.startswith("rfc822 "):
            out.append(rfc822(line[7:]))
            continue
        if line.startswith("strptime "):
            out.append(strptime(line[9:]))
            continue
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "tm":
            out.append(tm(parts[1], int(parts[2])))
        elif parts[0] == "set":
            out.append(set_fields(parts[1], *map(int, parts[2:8])))
        elif parts[0] == "iso":
            iso = datetime.date(*map(int, parts[1:4])).isocalendar()
            out.append(f"{iso[0]} {iso[1]}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
