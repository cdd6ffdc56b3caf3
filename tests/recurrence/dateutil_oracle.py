#!/usr/bin/env python3
"""Reference occurrences for the recurrence expansion test, by python-dateutil.

Input lines: id <TAB> dtstart (YYYYMMDDTHHMMSS, local) <TAB> rule <TAB> end (epoch seconds).
Output lines: id <TAB> the local start times (YYYYMMDDTHHMMSS) separated by blanks:
DTSTART first (it is always the first occurrence and counts toward COUNT),
then the rule's later occurrences, weeks starting on Sunday, those starting
before end only, at most 1000 in all. Run with TZ set to the test's zone.
"""
import sys
import time
from datetime import datetime

from dateutil.rrule import SU, rrulestr

LIMIT = 1000


def occurrences(dtstart, rule, end):
    parts = []
    count = None
    for part in rule.split(";"):
        if part.upper().startswith("COUNT="):
            count = int(part[6:])
        elif part.upper().startswith("UNTIL=") and len(part) == 14:
            # A date-only UNTIL allows its whole day.
            parts.append(part + "T235959")
        elif not part.upper().startswith("WKST="):
            parts.append(part)
    r = rrulestr(";".join(parts), dtstart=dtstart).replace(wkst=SU)
    out = [dtstart]
    if count is not None and count <= 1:
        return out
    for x in r:
        if len(out) >= LIMIT or time.mktime(x.timetuple()) >= end:
            break
        if x <= dtstart:
            continue
        out.append(x)
        if count is not None and len(out) >= count:
            break
    return [x for x in out if time.mktime(x.timetuple()) < end or x == dtstart]


def main():
    time.tzset()
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        case_id, start, rule, end = line.split("\t")
        dtstart = datetime.strptime(start, "%Y%m%dT%H%M%S")
        try:
            result = " ".join(x.strftime("%Y%m%dT%H%M%S") for x in occurrences(dtstart, rule, int(end)))
        except Exception as error:  # a rule dateutil refuses
            result = "ERROR " + type(error).__name__
        print(case_id + "\t" + result)


if __name__ == "__main__":
    main()
