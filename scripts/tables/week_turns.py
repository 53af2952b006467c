#!/usr/bin/env python3
# Prints the rows of WeekDates.TheTurnsOfTheYear (core/time/datetime/week_test.cpp) from Python's
# datetime: python3 scripts/tables/week_turns.py
import datetime

WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
DATES = [(2004, 12, 31), (2005, 1, 1), (2005, 1, 3), (2009, 12, 31), (2010, 1, 3),
         (2019, 12, 30), (2024, 12, 30)]

for y, m, d in DATES:
    day = datetime.date(y, m, d)
    iso_year, week, weekday = day.isocalendar()
    yday = day.timetuple().tm_yday
    print(f"{{{{{y}, {m}, {d}}}, {{{iso_year}, {week}, Weekday::{WEEKDAYS[weekday - 1]}, {yday}}}}},")
