// The items of a family list as the Lists page reads and writes them: the value array of a save, the
// quantity typed in front of a title, and the tick kept in the item's completion map.
//
// A tick is stored as the calendar stores a done chore: the day's date in the completion list of each
// of the item's members (lower-cased), through "setChoreCompleted". So the day planner and every other
// client that reads the completion map see a ticked item as done, and a reload anywhere shows the
// tick. An item is ticked while any member's list holds a date; "false" is the open mark of a
// carry-over item and of members a day view filled in.
import { serviceDate, slashDate, today } from '../dates.js';
import { currentMember, shownText } from '../ui.js';
import { request } from '../xmlrpc.js';
import { CALENDAR } from './household.js';

const call = (method, ...args) => request(CALENDAR, method, ...args);

// The completion key of a tick on an item for nobody: the member this browser works for, else this.
const kNobodyKey = 'family';

// The value array of one list item, by position, as the calendar's list saves read it. `stored` is the
// item's field map when an existing item is changed; a new item takes its defaults.
export function itemValues({ title, date, details, members, display }, listName, stored = null) {
  const s = stored || {};
  const day = date || s.StartDate || serviceDate(today());
  return [
    title,
    s.EventDesc ?? '',
    'ListMakerItem',
    members ?? s.UsersArray ?? [],
    stored ? String(s.EventID) : '0',
    s.FreeFormSchedule ?? '',
    s.TrackFlag ?? '0',
    s.CarryoverFlag ?? '0',
    s.Invitation ?? '0',
    s.Holiday ?? '0',
    s.Reminder ?? '0',
    s.Points ?? 0,
    listName,
    // A single blank is the calendar's "no time": the empty text would be left out of the item's
    // occurrences, and the pages read a start time from every entry of a day.
    String(s.StartTime ?? '').trim() ? s.StartTime : ' ',
    s.EndTime ?? '',
    day,
    date || s.EndDate || day,
    s.RepeatDays ?? '',
    display === undefined ? (s.DisplayFlag ?? 0) : (display ? 1 : 0),
    s.location ?? '',
    details ?? s.details ?? '',
    s.TaskFlag ?? '0',
    s.tableEventId ?? '',
  ];
}

// A title as typed, split into the quantity in front ("2", "1.5 kg", "3x", "500g") and the rest. The
// title is stored whole ("2 milk"), so every client shows the quantity; the page only sets it apart.
// A number alone ("2026") or one joined to a word ("7up") is no quantity.
const kQuantity = /^(\d+(?:[.,/]\d+)?(?:\s?(?:x|×|[a-zA-Z]{1,3})(?=\s))?)\s+(\S.*)$/u;

export function splitQuantity(title) {
  const text = shownText(title).trim();
  const found = kQuantity.exec(text);
  return found ? { quantity: found[1], name: found[2] } : { quantity: '', name: text };
}

// The dates each completion key holds for the item: [[key, [date, ...]], ...], only keys with a date.
export function tickDates(item) {
  const map = item?.CompletedFlag;
  if (!map || typeof map !== 'object' || Array.isArray(map)) return [];
  return Object.entries(map)
    .map(([key, list]) => [key, (Array.isArray(list) ? list : []).map(shownText).filter((d) => d.includes('/'))])
    .filter(([, dates]) => dates.length > 0);
}

export const isTicked = (item) => tickDates(item).length > 0;

// The completion keys a tick goes under: the item's members, else the member this browser works for.
function tickKeys(item) {
  const members = (Array.isArray(item.UsersArray) ? item.UsersArray : []).map((m) => shownText(m).toLowerCase());
  const keys = [...new Set(members.filter(Boolean))];
  if (keys.length) return keys;
  return [(currentMember() || kNobodyKey).toLowerCase()];
}

// Ticks the item today, or takes every tick off it. Answers true once the service has stored it;
// throws when the service refused.
export async function setTicked(item, ticked) {
  const id = String(item.EventID);
  const done = (answer) => {
    if (answer !== 1) throw new Error('The service did not store the tick.');
  };
  if (ticked) {
    const date = slashDate(today());
    for (const key of tickKeys(item)) done(await call('setChoreCompleted', id, date, key, date));
    return true;
  }
  for (const [key, dates] of tickDates(item)) {
    for (const date of dates) done(await call('setChoreCompleted', id, date, key, 'false'));
  }
  return true;
}
