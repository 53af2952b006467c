#!/usr/bin/env python3
# Usage: scripts/tables/strftime_table.py > core/time/layout/strftime_table.txt
#
# What glibc's strftime writes in the C locale, through Python's time.strftime (which hands
# tm_gmtoff and tm_zone to it on Linux), for instants across the whole range of Time at offsets
# that include negative ones under a minute. One pattern covers every conversion at one flag and
# width; the table's lines are
#   P <index> <pattern>
#   R <nanoseconds since 1970> <offset in seconds east> <zone> <pattern index> <text>
# separated by tabs, with "\\", "\n" and "\t" escaped. %s goes through mktime, which takes the
# process zone, so TZ is set to the row's offset. Left out, and tested by hand instead: a width
# on %z (glibc pads it twice), "^" on %P (glibc ignores it), "0" with a width on %s (glibc
# puts the zeros before a minus sign) and an empty zone (glibc writes the process zone's name).
import datetime
import os
import time

CONVERSIONS = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%"
E_ACCEPTS = "cCnpPrRstTuxXyYzZ%"
O_ACCEPTS = "bBCdegGhHIjklmMnpPrRsStTuUVwWyzZ%"
FLAGS = ["", "_", "-", "0", "^", "#", "^#", "_0", "0_", "-_"]
WIDTHS = ["1", "3", "12"]

MIN_TIME, MAX_TIME = -(2**63), 2**63 - 1
INSTANTS = [
    (MIN_TIME, 0, "UTC"),
    (MIN_TIME, -86399, "W"),
    (MAX_TIME, 86399, "E"),
    (MAX_TIME, 0, "UTC"),
    (0, 0, "UTC"),
    (-1, -59, "LMT"),
    (1, 59, "+0059"),
    (1709622489_123456789, 3600, "CET"),
    (951782400_000000000, -18000, "EST"),  # 2000-02-29
    (978220800_000000000, 0, "GMT"),  # 2000-12-31, a Sunday at the end of a leap year
    (1104537600_000000000, 0, "GMT"),  # 2005-01-01, in week 53 of 2004
    (1230681600_000000000, 19800, "IST"),  # 2008-12-31 05:30 local, in week 1 of 2009
    (-2208988800_000000000, -12600, "NST"),  # 1900-01-01 at -03:30
    (-6847804800_000000000, 45296, "X"),  # 1753 at +12:34:56
    (4102444799_999999999, -45296, "Y"),  # 2099-12-31 23:59:59.999999999 UTC
    (-5364662400_000000000, 43200, "NZ"),  # 1800-01-01 noon local
    (7258118400_000000000, -43200, "Z1"),  # 2200-01-01 at -12:00
    (-1_000000000, -3599, "-01"),
    (43199_000000000, 0, "UTC"),  # 11:59:59
    (43200_000000000, 0, "UTC"),  # 12:00:00
]


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def conversions(flag, width, modifier=""):
    letters = {"E": E_ACCEPTS, "O": O_ACCEPTS}.get(modifier, CONVERSIONS)
    if width not in ("", "1"):
        letters = letters.replace("z", "")
    if "^" in flag:
        letters = letters.replace("P", "")
    if "0" in flag and width:
        letters = letters.replace("s", "")
    return "|".join("%" + flag + width + modifier + c for c in letters)


def patterns():
    wide = [conversions(f, w) for f in FLAGS for w in WIDTHS]
    wide.append("%30c|%_30c|%-30c|%030c|%^30c|%26F|%026r|%_9D|%^12x|%12X|%12R|%12T|%30%|%012n")
    plain = [conversions(f, "") for f in FLAGS]
    plain += [conversions("", "", "E"), conversions("", "", "O"), conversions("_", "5", "O")]
    return plain, wide


def struct_time(nanos, offset, zone):
    local = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=nanos // 10**9 + offset)
    return time.struct_time((local.year, local.month, local.day, local.hour, local.minute,
                             local.second, local.weekday(), local.timetuple().tm_yday, 0, zone,
                             offset))


def set_zone(offset):
    # POSIX counts west as positive.
    west = -offset
    sign = "-" if west < 0 else "+"
    magnitude = abs(west)
    os.environ["TZ"] = "<ZZZ>%s%02d:%02d:%02d" % (sign, magnitude // 3600, magnitude // 60 % 60,
                                                  magnitude % 60)
    time.tzset()


def main():
    plain, wide = patterns()
    every = plain + wide
    for index, pattern in enumerate(every):
        print("P\t%d\t%s" % (index, pattern))
    for number, (nanos, offset, zone) in enumerate(INSTANTS):
        set_zone(offset)
        tm = struct_time(nanos, offset, zone)
        # Every width at a few instants, every plain pattern at all of them.
        chosen = every if number < 8 else plain
        for pattern in chosen:
            text = time.strftime(pattern, tm)
            print("R\t%d\t%d\t%s\t%d\t%s" % (nanos, offset, zone, every.index(pattern),
                                             escape(text)))


main()
