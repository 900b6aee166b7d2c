// A chore the family takes turns at, as the calendar stores it: ordinary tracked items of the family
// list "Chores", one per turn, each belonging to the member whose turn it is. Pure functions: no DOM,
// no service calls, so node's test runner checks them as they are.
//
// Why one item per turn. The calendar expands a weekly entry month by month and starts its rhythm
// again in every month at the first matching days it finds, and its saves always write "every week":
// an entry "every 3 weeks from the 11th" is not something it can hold across months. An item that
// spans one turn (a week, or a single day) has no rhythm to lose, so every view, the planner, ticking
// and the day's percentage treat it as the chore it is, and other clients see an ordinary item.
//
// The items of one rotation are kept together by their table identifier (the list item field that
// holds a client's own identifier for the item): "rotation:<key>:<turns>:<every>:<member>:<member>…",
// the members in turn order, each URI-encoded. Changing or deleting the rotation finds its items by
// that key.
import { addDays, compareDays, parseDay, serviceDate, slashDate, weekday } from '../dates.js';

export const kList = 'Chores';
export const kTurns = { weekly: 'Weekly', each: 'Each occurrence' };
export const kWeekdays = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];  // 0 = Monday, as the calendar counts
// More turns than a year of daily occurrences is not a chore chart.
export const kMostTurns = 400;

const kMarker = 'rotation';

// 0 = Monday.
export const mondayFirst = (day) => (weekday(day) + 6) % 7;
export const mondayOf = (day) => addDays(day, -mondayFirst(day));

// The calendar's day selection text for days (0 = Monday): '' (every day) when all seven are chosen.
export function daysText(days) {
  const sorted = [...new Set(days)].sort((a, b) => a - b);
  return sorted.length === 7 ? '' : sorted.map((n) => kWeekdays[n]).join(',');
}

// The turns of a rotation: [{member, start, end}] in date order, days as {y, m, d}.
// r: {days: [0..6], from, until, members: [names in turn order], turns: 'weekly' | 'each', every: weeks}.
// The chore happens on the chosen days of every `every`-th week counted from the week of `from`
// (weeks start on Monday). With weekly turns a member has every day of one such week, and the next
// such week belongs to the next member; with turns per occurrence each day goes to the next member.
// Only weeks and days between from and until (inclusive) count, so the first member has the first
// real occurrence. Throws with a message the family can act on.
export function rotationPlan(r) {
  const days = new Set(r.days);
  const every = r.every === undefined ? 1 : Number(r.every);
  if (!r.members?.length) throw new Error('Choose the members who take turns.');
  if (days.size === 0) throw new Error('Choose the days of the chore.');
  if (!r.from || !r.until || compareDays(r.from, r.until) > 0) throw new Error('The last day comes before the first.');
  if (!Number.isInteger(every) || every < 1) throw new Error('Every how many weeks? A whole number, 1 or more.');
  const turns = [];
  const next = () => r.members[turns.length % r.members.length];
  for (let week = mondayOf(r.from), n = 0; compareDays(week, r.until) <= 0; week = addDays(week, 7), n++) {
    if (n % every !== 0) continue;
    const inWeek = [];
    for (let i = 0; i < 7; i++) {
      const day = addDays(week, i);
      if (days.has(i) && compareDays(day, r.from) >= 0 && compareDays(day, r.until) <= 0) inWeek.push(day);
    }
    if (inWeek.length === 0) continue;
    if (r.turns === 'each') {
      for (const day of inWeek) turns.push({ member: next(), start: day, end: day });
    } else {
      const start = compareDays(week, r.from) < 0 ? r.from : week;
      const sunday = addDays(week, 6);
      turns.push({ member: next(), start, end: compareDays(sunday, r.until) > 0 ? r.until : sunday });
    }
    if (turns.length > kMostTurns) {
      throw new Error(`That is more than ${kMostTurns} turns: choose a shorter time.`);
    }
  }
  if (turns.length === 0) throw new Error('None of the chosen days falls between the first and the last day.');
  return turns;
}

// The days a turn's item occurs on (its chosen days between its first and last day).
export function turnDays(turn, days) {
  const out = [];
  for (let day = turn.start; compareDays(day, turn.end) <= 0; day = addDays(day, 1)) {
    if (days.includes(mondayFirst(day))) out.push(day);
  }
  return out;
}

export function marker({ key, turns, every, members }) {
  return [kMarker, key, turns, String(every), ...members.map(encodeURIComponent)].join(':');
}

// {key, turns, every, members} of a table identifier, or null when it names no rotation.
export function readMarker(text) {
  const parts = String(text ?? '').split(':');
  if (parts.length < 5 || parts[0] !== kMarker || !parts[1] || !(parts[2] in kTurns)) return null;
  const every = Number(parts[3]);
  if (!Number.isInteger(every) || every < 1) return null;
  try {
    return { key: parts[1], turns: parts[2], every, members: parts.slice(4).map(decodeURIComponent) };
  } catch {
    return null;
  }
}

// A new rotation's key: unique enough within one family's list (time and a random part).
export function newKey(now = Date.now(), random = Math.random()) {
  return `${now.toString(36)}${Math.floor(random * 36 ** 4).toString(36).padStart(4, '0')}`;
}

// What the rotation's items say about it, for the Lists page and other clients.
export function describe(r) {
  return `Turns ${r.turns === 'each' ? 'each occurrence' : 'weekly'}: ${r.members.join(', ')}`;
}

// The item arrays the calendar's list saves take (synchronize), one per turn, in the positions of a
// list item array. r as for rotationPlan plus {key, title, points}.
export function itemArrays(r, plan) {
  const tag = marker(r);
  const details = describe(r);
  return plan.map((turn) => [
    r.title, r.title, 'ListMakerItem', [turn.member], '0',
    '',  // no free-form schedule
    1,   // tracked: ticked per member and day, and counted in the day's percentage (the number 1)
    0, 0, 0, '0',  // carry-over, invitation, holiday, reminder
    r.points, kList,
    ' ', '',  // no start or end time (a single blank is the calendar's "no time")
    serviceDate(turn.start), serviceDate(turn.end),
    r.turns === 'each' ? kWeekdays[mondayFirst(turn.start)] : daysText(r.days),
    1,  // shown in the month
    '', details, '0', tag,
  ]);
}

// The rotations among a list's items (field maps of getListEntry): [{key, turns, every, members,
// title, points, days, from, until, items}] in the order their first items come. Items that are no
// rotation's are left out.
export function rotationsOf(items) {
  const found = new Map();
  for (const item of Array.isArray(items) ? items : []) {
    const m = readMarker(item?.tableEventId);
    if (!m) continue;
    const start = parseDay(item.StartDate);
    const end = parseDay(item.EndDate);
    if (!start || !end) continue;
    let r = found.get(m.key);
    if (!r) {
      r = { ...m, title: String(item.EventName ?? ''), points: Number(item.Points) || 0, days: new Set(),
        from: start, until: end, items: [] };
      found.set(m.key, r);
    }
    r.items.push(item);
    if (compareDays(start, r.from) < 0) r.from = start;
    if (compareDays(end, r.until) > 0) r.until = end;
    for (const day of chosenDays(String(item.RepeatDays ?? ''))) r.days.add(day);
  }
  return [...found.values()].map((r) => ({ ...r, days: [...r.days].sort((a, b) => a - b) }));
}

function chosenDays(text) {
  if (text.trim() === '') return [0, 1, 2, 3, 4, 5, 6];
  return text.split(',').map((t) => kWeekdays.findIndex((w) => w.toLowerCase() === t.trim().toLowerCase()))
    .filter((n) => n >= 0);
}

// The ticks of the old items that the new plan keeps: [{at, member, date}] with `at` the position of
// the new turn that has that member on that day. A tick of a day the member no longer has is left.
export function keptTicks(oldItems, plan, days) {
  const byDay = new Map();
  plan.forEach((turn, at) => {
    for (const day of turnDays(turn, days)) byDay.set(`${turn.member.toLowerCase()} ${slashDate(day)}`, at);
  });
  const kept = [];
  for (const item of oldItems) {
    const completed = item?.CompletedFlag;
    if (!completed || typeof completed !== 'object') continue;
    for (const [member, dates] of Object.entries(completed)) {
      for (const date of Array.isArray(dates) ? dates : []) {
        const day = parseDay(date);
        const at = day ? byDay.get(`${member.toLowerCase()} ${slashDate(day)}`) : undefined;
        if (at !== undefined) kept.push({ at, member: member.toLowerCase(), date: slashDate(day) });
      }
    }
  }
  return kept;
}

// ---- the chart ----

// A member's chores of a week from the week's day views (seven lists of field maps, Monday first):
// [{id, title, time, points, days: [{day, done}]}] in the order first met. Chores are the activity
// page's chores and tracked list items, on their own day only (a carried-over item's earlier days are
// not this day's chore).
export function memberWeek(views, monday, member) {
  const lower = member.toLowerCase();
  const rows = new Map();
  views.forEach((view, i) => {
    const day = addDays(monday, i);
    const date = slashDate(day);
    for (const e of Array.isArray(view) ? view : []) {
      if (!isChore(e) || e.StartDate !== date) continue;
      const members = Array.isArray(e.UsersArray) ? e.UsersArray.map((n) => String(n).toLowerCase()) : [];
      if (!members.includes(lower)) continue;
      const id = String(e.EventID);
      let row = rows.get(id);
      if (!row) {
        row = { id, title: String(e.EventName ?? ''), time: String(e.StartTime ?? '').trim(),
          points: pointsOf(e), days: [] };
        rows.set(id, row);
      }
      if (row.days.some((d) => compareDays(d.day, day) === 0)) continue;
      const done = e.CompletedFlag?.[lower];
      row.days.push({ day, done: Array.isArray(done) && done.includes(date) });
    }
  });
  return [...rows.values()];
}

export function isChore(e) {
  return e?.EventType === 'Chore' || (e?.EventType === 'ListMakerItem' && Number(e.TrackFlag) === 1);
}

// A chore's points as the day's percentage counts them; an item without points counts 1.
function pointsOf(e) {
  const p = Number(e.Points);
  return e.Points === undefined || e.Points === null || e.Points === '' || !Number.isFinite(p) ? 1 : p;
}

// {done, total, points, pointsDone, percent} of a member's rows.
export function tally(rows) {
  let done = 0;
  let total = 0;
  let points = 0;
  let pointsDone = 0;
  for (const row of rows) {
    for (const d of row.days) {
      total++;
      points += row.points;
      if (d.done) {
        done++;
        pointsDone += row.points;
      }
    }
  }
  return { done, total, points, pointsDone, percent: total === 0 ? 0 : Math.round((done / total) * 100) };
}
