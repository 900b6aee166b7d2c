"""The days a repeat of the entry form falls on, counted here by plain date arithmetic (not by the
date script), and the free-form schedule the form stores for it: what the repeat tests compare the
script's and the service's answers with.

A rule is a tuple: ("daily",), ("weeks", n, weekdays), ("date", day of month), ("weekday", ordinal,
weekday) with ordinal 1..4 or -1 (the last), ("yearly",). Weekdays count Monday as 0."""
import calendar
import datetime

ONE_DAY = datetime.timedelta(days=1)


def stamp(day):
    return day.strftime("%Y%m%d") if day else ""


def schedule(rule, first, until=None):
    """The FreeFormSchedule the form stores for a rule from first to until (None: no end)."""
    kind = rule[0]
    if kind == "daily":
        body = "0:0:0:1*0:0:0"
    elif kind == "weeks":
        body = "0:0:%d*%s:0:0:0" % (rule[1], ",".join(str(d + 1) for d in sorted(rule[2])))
    elif kind == "date":
        body = "0:1*0:%d:0:0:0" % rule[1]
    elif kind == "weekday":
        body = "0:1*%d:%d:0:0:0" % (rule[1], rule[2] + 1)
    else:
        body = "1*%d:0:%d:0:0:0" % (first.month, first.day)
    return "%s**%s*%s*%s" % (body, stamp(first), stamp(first), stamp(until))


def falls_on(rule, first, day):
    kind = rule[0]
    if kind == "daily":
        return True
    if kind == "weeks":
        weeks = ((day - datetime.timedelta(days=day.weekday())) - (first - datetime.timedelta(days=first.weekday()))).days // 7
        return weeks % rule[1] == 0 and day.weekday() in rule[2]
    if kind == "date":
        return day.day == rule[1]
    if kind == "weekday":
        if day.weekday() != rule[2]:
            return False
        if rule[1] == -1:
            return day.day + 7 > calendar.monthrange(day.year, day.month)[1]
        return (day.day - 1) // 7 + 1 == rule[1]
    return (day.month, day.day) == (first.month, first.day)


def days_of(rule, first, until, window_start, window_end):
    """The days of the rule's series (first to until, None: no end) from window_start to window_end."""
    day, out = max(first, window_start), []
    last = min(until, window_end) if until else window_end
    while day <= last:
        if falls_on(rule, first, day):
            out.append(day)
        day += ONE_DAY
    return out
