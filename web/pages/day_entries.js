// Calendar entries as the day page changes them: the event value array the calendar handler saves,
// built from a form's fields or from an entry's field map, the quick-add text, the days of the week
// of a repeating entry, and the first day of a series.
import { request } from '../xmlrpc.js';
import { inputTime, parseDay, serviceTime, weekday } from '../dates.js';
import * as cal from './calendar_common.js';
import * as rules from './repeat_rules.js';

// The kinds of entry the day page makes. A chore made here is a tracked family-list item: it is
// ticked per member and day like the household's chores (which only the set-up's activity page
// creates), and it can be moved and copied. The kinds with a rule are repeating entries with a
// free-form schedule (repeat_rules.js) instead of a weekly day selection.
export const kKinds = {
  appointment: { tag: 'SimpleEntry', label: 'Appointment' },
  daily: { tag: 'RepeatingEntry', label: 'Every day', rule: true },
  weekly: { tag: 'RepeatingEntry', label: 'Weekly' },
  weeks: { tag: 'RepeatingEntry', label: 'Every few weeks', rule: true },
  monthly: { tag: 'RepeatingEntry', label: 'Monthly', rule: true },
  yearly: { tag: 'RepeatingEntry', label: 'Yearly', rule: true },
  chore: { tag: 'ListMakerItem', label: 'Chore', track: 1, category: 'Chores' },
};

// The free-form rule of a stored entry (repeat_rules.parseRule), or null.
export const ruleOf = (entry) => (entry.EventType === 'RepeatingEntry' ? rules.parseRule(entry.FreeFormSchedule) : null);

// The kind of a stored entry, by its type tag and schedule.
export function kindOf(entry) {
  switch (entry.EventType) {
    case 'SimpleEntry': return 'appointment';
    case 'RepeatingEntry': return ruleOf(entry)?.kind ?? 'weekly';
    default: return 'chore';  // "Chore" and list items: both keep their days and completions
  }
}

export const isSeries = (tag) => tag !== 'SimpleEntry';
// MoveEvent and CopyEvent know appointments, repeating entries and list items only.
export const canMoveOrCopy = (tag) => tag === 'SimpleEntry' || tag === 'RepeatingEntry' || tag === 'ListMakerItem';

// ---- days of the week ----

export const kWeekdays = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];  // the service counts Monday as 0

function dayNumber(token) {
  const t = token.trim().toLowerCase();
  const starts = ['m', 'tu', 'w', 'th', 'f', 'sa', 'su'];
  const i = starts.findIndex((s) => t.startsWith(s));
  return i;
}

// The days (0 = Monday) a day selection text names, read the way the calendar reads it.
export function repeatDays(text) {
  const t = String(text ?? '').trim().toLowerCase();
  const range = (a, b) => (a < 0 || b < a ? [] : Array.from({ length: b - a + 1 }, (_, k) => a + k));
  if (t === '') return range(0, 6);
  if (t.includes('wee') || t.includes('wd')) {
    if (['weekday', 'weekdays', 'wd'].includes(t)) return range(0, 4);
    if (['weekend', 'weekends', 'wee'].includes(t)) return [5, 6];
    return [];
  }
  if (t.includes('-')) {
    const [a, b] = t.split('-');
    return range(dayNumber(a), dayNumber(b));
  }
  return [...new Set(t.split(',').map(dayNumber).filter((n) => n >= 0))].sort();
}

// The day selection text for days (0 = Monday): "" (every day) when all seven are chosen.
export function repeatDaysText(days) {
  const sorted = [...new Set(days)].sort();
  return sorted.length === 7 ? '' : sorted.map((n) => kWeekdays[n]).join(',');
}

// The service's weekday number (0 = Monday) of a day.
export const mondayFirst = (day) => (weekday(day) + 6) % 7;

// ---- reminders ----

// The reminders an entry can carry: the lead as the service keeps it in "Reminder" (the iCalendar
// trigger of the lead) and its label. '' is none.
export const kReminders = [
  ['', 'None'],
  ['PT0M', 'At the time'],
  ['-PT10M', '10 minutes before'],
  ['-PT1H', '1 hour before'],
  ['-P1D', '1 day before'],
  ['-P1W', '1 week before'],
];

// The lead a stored "Reminder" names, or '' when it names none (0, 1, "Birthday", ... keep their own
// meaning for list items).
export function reminderLead(stored) {
  const text = typeof stored === 'string' ? stored.trim() : '';
  return kReminders.some(([lead]) => lead !== '' && lead === text) ? text : '';
}

// The "Reminder" to save for the lead chosen: none clears a timed reminder, and leaves a stored value
// that is no timed reminder as it was.
export function reminderValue(lead, stored) {
  if (lead) return lead;
  return stored === undefined || reminderLead(stored) ? '0' : stored;
}

// ---- event value arrays ----

const kNoTime = ' ';

// The array SaveEvent takes. f: {id, tag, title, start, stime, etime, location, members, comment,
// end, days, reminder, and for list items desc, track, carry, invitation, holiday, points, category,
// details}. Dates are the service's texts, times its twelve-hour texts.
export function eventValues(f) {
  const v = new Array(25).fill('');
  v[0] = f.title;
  v[1] = f.tag;
  v[2] = f.start;
  v[3] = f.stime || kNoTime;
  v[4] = f.etime || '';
  v[5] = f.location ?? '';
  v[6] = [...f.members];
  v[7] = f.id ?? '0';
  v[8] = f.comment ?? '';
  v[9] = f.withWhom ?? '';
  v[10] = f.dropOff ?? '';
  v[11] = f.pickUp ?? '';
  v[12] = f.end ?? '';
  v[13] = f.days ?? '';
  v[14] = f.freeForm ?? '';
  v[15] = f.desc ?? f.title;
  v[16] = f.track ?? 0;
  v[17] = f.carry ?? 0;
  v[18] = f.invitation ?? 0;
  v[19] = f.holiday ?? 0;
  v[20] = f.reminder ?? '0';
  v[21] = f.points ?? 1;
  v[22] = f.category ?? '';
  v[23] = '';
  v[24] = f.details ?? '';
  return v;
}

const blankToEmpty = (t) => (t === undefined || t === null || String(t).trim() === '' ? '' : String(t));

// The fields of a stored entry (a field map of a day or month view) that a change keeps.
export function fieldsOf(entry) {
  return {
    id: String(entry.EventID),
    tag: entry.EventType,
    title: entry.EventName ?? '',
    start: entry.StartDate ?? '',
    stime: blankToEmpty(entry.StartTime),
    etime: blankToEmpty(entry.EndTime),
    location: entry.Location ?? '',
    members: Array.isArray(entry.UsersArray) ? entry.UsersArray.map(String) : [],
    comment: entry.Comments ?? '',
    withWhom: entry.WhoWith ?? '',
    dropOff: entry.WhoDropsOff ?? '',
    pickUp: entry.WhoPicksUp ?? '',
    end: entry.EndDate ?? '',
    days: entry.RepeatDays ?? '',
    freeForm: entry.FreeFormSchedule ?? '',
    desc: entry.EventDesc ?? entry.EventName ?? '',
    track: entry.TrackFlag ?? 0,
    carry: entry.CarryoverFlag ?? 0,
    invitation: entry.Invitation ?? 0,
    holiday: entry.Holiday ?? 0,
    reminder: entry.Reminder ?? '0',
    points: entry.Points ?? 1,
    category: entry.Category ?? '',
    details: entry.details ?? '',
  };
}

// Saves an entry (new when f.id is absent or "0"); throws when the service did not.
export async function saveEntry(f) {
  const answer = await request(cal.CAL, 'SaveEvent', eventValues(f), 'None');
  if (answer === false) throw new Error(`The service did not save "${f.title}".`);
  return answer;
}

// ---- quick-add text: "Soccer,330p, Mark" or "Dentist,9:30a-10:15a,Ann;Bob" ----

// A time of the quick-add text as the service writes it ("3:30p"); '' when the text is no time.
export function quickTime(text) {
  return serviceTime(inputTime(text));
}

// Reads a quick-add line: {title, stime, etime, schedule, members}. family: the members' names.
// Throws with a message the family can act on when a part is not understood.
export function parseQuickText(text, family) {
  const parts = String(text).split(',').map((p) => p.trim());
  const title = parts.shift();
  if (!title) throw new Error('Type a title first, for example: Soccer,330p, Mark');
  const byLower = new Map(family.map((n) => [n.toLowerCase(), n]));
  const result = { title, stime: '', etime: '', schedule: '', members: [] };
  for (const part of parts) {
    if (part === '') continue;
    const names = part.split(';').map((n) => n.trim()).filter(Boolean);
    if (names.length > 0 && names.every((n) => byLower.has(n.toLowerCase()))) {
      for (const n of names) result.members.push(byLower.get(n.toLowerCase()));
      continue;
    }
    // [schedule;]start[-end]
    const pieces = part.split(';');
    const times = pieces.pop().split('-');
    const stime = quickTime(times[0]);
    const etime = times.length === 2 ? quickTime(times[1]) : '';
    if (!stime || times.length > 2 || (times.length === 2 && !etime)) {
      throw new Error(`Not understood: "${part}" (a time such as 330p or 9:30a-10:15a, or a member's name)`);
    }
    result.stime = stime;
    result.etime = etime;
    result.schedule = pieces.join(';');
  }
  return result;
}

// ---- the first day of a series ----

// Day views show a repeating entry's occurrence under the day shown, not under its first day. To
// change the series without cutting off its earlier days, the stored entry is asked for: its own
// "StartDate" (or its free-form rule's first day) is the series' first day. An entry the service no
// longer has (or a first day it cannot read) leaves the day shown.
export async function seriesStart(entry, around) {
  const stored = await request(cal.CAL, 'getEvent', String(entry.EventID));
  if (!stored || typeof stored !== 'object') return around;
  const rule = ruleOf(stored);
  return rule?.first ?? parseDay(String(stored.StartDate ?? '')) ?? around;
}

// A quick-edit line of an entry with a free-form schedule carries the schedule before its time
// ("Chess,0:0:2*2,4:0:0:0**...;4:00p,ann"); its commas are the schedule's, so it is taken out before
// the line is read. The schedule itself is changed on the entry form only.
export function quickLineWithout(text, schedule) {
  if (!schedule) return text;
  return String(text).replace(`${schedule};`, '').replace(`,${schedule}`, '');
}
