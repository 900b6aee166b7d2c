// Days and times of day, the one way the app holds them, and their texts at the app's edges.
//
// Inside the app a day is {y, m, d} (m counted from 1), a month {y, m}: plain values, no time of day
// and no time zone, so that no arithmetic on them can slip to a neighbouring day across a change of
// clocks. A text becomes a day only through parseDay, and a day becomes a text only through the
// functions below, one per form a peer reads:
//   "2026-12-05"  isoDay       a date input's value, the day route's argument
//   "12/5/2026"   serviceDate  the calendar's entry dates, birthdays, the popups' day keys
//   "12/05/2026"  slashDate    the day view's dates and the chores' completion dates
//   "05","12","2026"  dayParts the day views' arguments (day, month, year)
// A time of day is the time input's "09:30" inside the app and the calendar's "9:30a" at its edge.
// Day arithmetic counts days since 1970-01-01 on the proleptic Gregorian calendar.

export const pad2 = (n) => String(n).padStart(2, '0');
const pad4 = (n) => String(n).padStart(4, '0');

// ---------------------------------------------------------------- days

export function isLeapYear(y) {
  return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
}

const kMonthLengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function daysInMonth(y, m) {
  return m === 2 && isLeapYear(y) ? 29 : kMonthLengths[m - 1];
}

// The day of year, month and day numbers; null when they name no day.
export function makeDay(y, m, d) {
  const ok = Number.isInteger(y) && Number.isInteger(m) && Number.isInteger(d) && m >= 1 && m <= 12 && d >= 1 &&
      d <= daysInMonth(y, m);
  return ok ? { y, m, d } : null;
}

// The local day of a moment (now when none is given).
export function today(now = new Date()) {
  return { y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate() };
}

// Days since 1970-01-01 (negative before it). A day number past its month's end counts on into the
// next months, as addDays relies on.
function dayCount({ y, m, d }) {
  const year = m <= 2 ? y - 1 : y;
  const era = Math.floor(year / 400);
  const yearOfEra = year - era * 400;
  const dayOfYear = Math.floor((153 * ((m + 9) % 12) + 2) / 5) + d - 1;  // from March 1
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

function dayOfCount(count) {
  const z = count + 719468;
  const era = Math.floor(z / 146097);
  const dayOfEra = z - era * 146097;
  const yearOfEra = Math.floor((dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36524) -
      Math.floor(dayOfEra / 146096)) / 365);
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const mp = Math.floor((5 * dayOfYear + 2) / 153);
  const m = mp < 10 ? mp + 3 : mp - 9;
  return { y: yearOfEra + era * 400 + (m <= 2 ? 1 : 0), m, d: dayOfYear - Math.floor((153 * mp + 2) / 5) + 1 };
}

// Weekday of a day, 0 = Sunday.
export function weekday(day) {
  return (((dayCount(day) + 4) % 7) + 7) % 7;  // 1970-01-01 was a Thursday
}

export function addDays(day, n) {
  return dayOfCount(dayCount(day) + n);
}

// The month n months after month ({y, m}; a day's d is left out).
export function addMonths(month, n) {
  const index = month.y * 12 + month.m - 1 + n;
  const y = Math.floor(index / 12);
  return { y, m: index - y * 12 + 1 };
}

export function sameDay(a, b) {
  return a.y === b.y && a.m === b.m && a.d === b.d;
}

// Negative, zero or positive as a comes before, on or after b.
export function compareDays(a, b) {
  return a.y - b.y || a.m - b.m || a.d - b.d;
}

// The day a text names: a date input's "2026-12-05" or the calendar's "12/5/2026" / "12/05/2026"
// (leading zeros optional, blanks around it ignored); null for anything else, a day a month does not
// have included.
export function parseDay(text) {
  const t = String(text ?? '').trim();
  let m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (m) return makeDay(+m[1], +m[2], +m[3]);
  m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(t);
  return m ? makeDay(+m[3], +m[1], +m[2]) : null;
}

// "2026-12-05"
export function isoDay(day) {
  return `${pad4(day.y)}-${pad2(day.m)}-${pad2(day.d)}`;
}

// "12/5/2026"
export function serviceDate(day) {
  return `${day.m}/${day.d}/${pad4(day.y)}`;
}

// "12/05/2026"
export function slashDate(day) {
  return `${pad2(day.m)}/${pad2(day.d)}/${pad4(day.y)}`;
}

// ["05", "12", "2026"]: the day, month and year arguments of the calendar's day views.
export function dayParts(day) {
  return [pad2(day.d), pad2(day.m), pad4(day.y)];
}

// A Date at local noon of the day, for the browser's own formatting of it (toLocaleDateString).
export function localDate(day) {
  const date = new Date(2000, day.m - 1, day.d, 12);
  date.setFullYear(day.y);  // the constructor would read years 0 to 99 as 1900 to 1999
  return date;
}

// ---------------------------------------------------------------- months

// "2026-12" <-> {y, m}; null when the text names no month.
export function parseIsoMonth(text) {
  const m = /^(\d{4})-(\d{1,2})$/.exec(String(text ?? ''));
  return m && +m[2] >= 1 && +m[2] <= 12 ? { y: +m[1], m: +m[2] } : null;
}

export function isoMonth(month) {
  return `${pad4(month.y)}-${pad2(month.m)}`;
}

const kMonthNames = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
const kDayNames = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

// "December 2026"
export function monthTitle(month) {
  return `${kMonthNames[month.m - 1]} ${month.y}`;
}

// "Saturday, December 5, 2026"
export function dayTitle(day) {
  return `${kDayNames[weekday(day)]}, ${kMonthNames[day.m - 1]} ${day.d}, ${day.y}`;
}

// ---------------------------------------------------------------- times of day

// "9:30a", "12:00p": the twelve-hour time texts of the calendar, from "09:30" (a time input's value).
export function serviceTime(hhmm) {
  const m = /^(\d{1,2}):(\d{2})/.exec(hhmm ?? '');
  if (!m) return '';
  const h = Number(m[1]);
  return `${h % 12 === 0 ? 12 : h % 12}:${m[2]}${h < 12 ? 'a' : 'p'}`;
}

// "09:30" (a time input's value) from a time as people and the service write it: "9:30a", "9a",
// "930p", "9:30 p.m.", "12:15A", or twenty-four-hour "21:30"; '' when it is no time.
export function inputTime(text) {
  const m = /^\s*(\d{1,2})(?::?(\d{2}))?\s*(?:([ap])\.?\s*(?:m\.?)?)?\s*$/i.exec(String(text ?? ''));
  if (!m) return '';
  const half = m[3]?.toLowerCase();
  if (!half && m[2] === undefined) return '';  // a bare number is no time
  let h = Number(m[1]);
  const min = m[2] ?? '00';
  if (Number(min) > 59) return '';
  if (half) {
    if (h > 12) return '';
    h = (h % 12) + (half === 'p' ? 12 : 0);
  }
  return h < 24 ? `${pad2(h)}:${min}` : '';
}

// Minutes after midnight of a time text as inputTime reads it; -1 when it is no time.
export function minutesOf(text) {
  const t = inputTime(text);
  return t ? Number(t.slice(0, 2)) * 60 + Number(t.slice(3)) : -1;
}

// A day's field maps in time order, as the service orders a day: those without a time first (in the
// order given), then by start time. A copy; the maps themselves are not changed.
export function sortByTime(list) {
  return list.map((entry, i) => ({ entry, i, at: minutesOf(entry.StartTime) }))
    .sort((a, b) => a.at - b.at || a.i - b.i).map((x) => x.entry);
}
