// The repeats of the entry form that are not weekly: every day, every N weeks on chosen days, every
// month on a date or on a weekday, every year. They are kept as the entry's free-form schedule in the
// date script's full recurrence form, "RULE**BASE*START*END" (scripts/FormatDate.pl lists the forms):
// BASE and START are the series' first day, END its last (YYYYMMDD), empty for a series without end.
// The rhythm of "every N weeks" is counted from BASE, so it runs on across months and years.

// Which week of its month a day is: 1..4, or -1 for the last (a fifth week counts as the last).
export const kOrdinals = [[1, '1st'], [2, '2nd'], [3, '3rd'], [4, '4th'], [-1, 'last']];

const kDayNames = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
const kMonthNames = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];

const pad = (n, width = 2) => String(n).padStart(width, '0');
const stamp = (day) => `${pad(day.y, 4)}${pad(day.m)}${pad(day.d)}`;
const fromStamp = (text) => (text ? { y: +text.slice(0, 4), m: +text.slice(4, 6), d: +text.slice(6, 8) } : null);
const ordinalText = (n) => (kOrdinals.find(([k]) => k === n) ?? [n, `${n}th`])[1];
const dateOrdinal = (d) => `${d}${d % 10 === 1 && d !== 11 ? 'st' : d % 10 === 2 && d !== 12 ? 'nd'
  : d % 10 === 3 && d !== 13 ? 'rd' : 'th'}`;

// The week of its month a day falls in, as the form offers it first (the 29th: the last).
export const ordinalOf = (day) => (day.d > 28 ? -1 : Math.ceil(day.d / 7));

// The free-form schedule of a rule. r: {kind: 'daily' | 'weeks' | 'monthly' | 'yearly', first, until
// (days {y, m, d}; until null: no end), weeks (2..), days (0 = Monday) for 'weeks', by: 'date' |
// 'weekday', date (1..31), ordinal (kOrdinals), weekday (0 = Monday) for 'monthly'}.
export function ruleExpression(r) {
  let rule;
  switch (r.kind) {
    case 'daily': rule = '0:0:0:1*0:0:0'; break;
    case 'weeks': rule = `0:0:${r.weeks}*${[...new Set(r.days)].sort().map((n) => n + 1).join(',')}:0:0:0`; break;
    case 'monthly':
      rule = r.by === 'weekday' ? `0:1*${r.ordinal}:${r.weekday + 1}:0:0:0` : `0:1*0:${r.date}:0:0:0`;
      break;
    case 'yearly': rule = `1*${r.first.m}:0:${r.first.d}:0:0:0`; break;
    default: throw new Error(`No such repeat: ${r.kind}`);
  }
  const first = stamp(r.first);
  return `${rule}**${first}*${first}*${r.until ? stamp(r.until) : ''}`;
}

// The rule a free-form schedule holds (as ruleExpression takes it), or null for any other text.
export function parseRule(text) {
  const whole = /^(.+)\*\*(\d{8})\*(\d{8})\*(\d{8})?$/.exec(String(text ?? '').trim());
  if (!whole) return null;
  const [, rule, base, , end] = whole;
  const r = { first: fromStamp(base), until: fromStamp(end) };
  let m;
  if (rule === '0:0:0:1*0:0:0') return { ...r, kind: 'daily' };
  if ((m = /^0:0:(\d+)\*([1-7](?:,[1-7])*):0:0:0$/.exec(rule))) {
    return { ...r, kind: 'weeks', weeks: +m[1], days: m[2].split(',').map((n) => +n - 1) };
  }
  if ((m = /^0:1\*0:(\d+):0:0:0$/.exec(rule))) return { ...r, kind: 'monthly', by: 'date', date: +m[1] };
  if ((m = /^0:1\*(-1|[1-4]):([1-7]):0:0:0$/.exec(rule))) {
    return { ...r, kind: 'monthly', by: 'weekday', ordinal: +m[1], weekday: +m[2] - 1 };
  }
  if (/^1\*\d+:0:\d+:0:0:0$/.test(rule)) return { ...r, kind: 'yearly' };
  return null;
}

// The rule in words, for the entry menu: "every month on the last Friday".
export function describeRule(r) {
  switch (r.kind) {
    case 'daily': return 'every day';
    case 'weeks': return `every ${r.weeks} weeks on ${r.days.map((n) => kDayNames[n]).join(', ')}`;
    case 'monthly': return r.by === 'weekday' ? `every month on the ${ordinalText(r.ordinal)} ${kDayNames[r.weekday]}`
      : `every month on the ${dateOrdinal(r.date)}`;
    case 'yearly': return `every year on ${kMonthNames[r.first.m - 1]} ${r.first.d}`;
    default: return '';
  }
}
