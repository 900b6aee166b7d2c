// What the month and day pages share: the family and its colours, the member selection, the service's
// date and time texts, and the clicks on the markup the service renders.
//
// The service's calendar markup carries inline handlers (onclick="getSeldate(...)" and the like). The
// page's Content-Security-Policy never runs them; instead one listener per container reads the nearest
// onclick attribute, parses the call's name and literal arguments (never evaluates them) and hands
// them to the page's own function of that name.
import { el, familyMembers, inputTime, serviceTime, useStyleSheet } from '../ui.js';

import { CALENDAR as CAL, RENDER as HTML } from '../service.js';

export { CAL, HTML, inputTime, serviceTime };

// ---- styles ----

// The calendar pages' own style sheet, added to the document once.
export function useStyles() {
  useStyleSheet('calendar-css', '/app/pages/calendar.css');
}

// ---- the family ----

// Colours for members who chose none (or an unusable one), by position.
const kFallbackColours = ['#1f6fb4', '#c0392b', '#2e8b57', '#8e44ad', '#d35400', '#7f6a00', '#c2185b', '#00838f'];

// A member's colour as the service will insert it into a style attribute: only a text the browser
// takes as one CSS colour, else the fallback for the member's position.
export function usableColour(text, position) {
  const colour = String(text ?? '').trim();
  // The service writes it unquoted (style=color:...): a blank would end the attribute.
  if (/^[#\w(),.%]+$/.test(colour) && CSS.supports('color', colour)) return colour;
  return kFallbackColours[position % kFallbackColours.length];
}

const kFamilyKey = 'domivo.calendar.family';

// The family as [{name, colour}] in the household's order; null when there is no household yet. The
// answer is also kept for this browser tab (cachedFamily).
export async function loadFamily() {
  const members = await familyMembers();
  const family = members.length > 0
    ? members.map((member, i) => ({ name: member.name, colour: usableColour(member.color, i) }))
    : null;
  try {
    sessionStorage.setItem(kFamilyKey, JSON.stringify(family));
  } catch {
    // not kept: the next page asks again
  }
  return family;
}

// The family as this tab last read it, or null: lets a page ask for its markup without waiting for
// the family first (it checks the fresh answer afterwards).
export function cachedFamily() {
  try {
    const family = JSON.parse(sessionStorage.getItem(kFamilyKey));
    return Array.isArray(family) && family.length > 0 ? family : null;
  } catch {
    return null;
  }
}

export function sameFamily(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function noHousehold() {
  return el('p', { className: 'cal-empty' }, 'There is no household yet. ',
    el('a', { href: '#/setup' }, 'Set up the family'), ' first.');
}

// ---- the member selection (kept in the browser between visits) ----

const kSelectionKey = 'domivo.calendar.selection';

// The names of the selected members, in the family's order; everyone when nothing was kept.
export function loadSelection(family) {
  let kept = null;
  try {
    kept = JSON.parse(localStorage.getItem(kSelectionKey));
  } catch {
    kept = null;
  }
  if (!Array.isArray(kept)) return family.map((m) => m.name);
  const lower = new Set(kept.map((n) => String(n).toLowerCase()));
  return family.map((m) => m.name).filter((n) => lower.has(n.toLowerCase()));
}

export function saveSelection(names) {
  try {
    localStorage.setItem(kSelectionKey, JSON.stringify(names));
  } catch {
    // private browsing: the selection lasts for this page only
  }
}

// The member filter: one check box per member in the member's colour. onChange(names) follows every
// change (the names selected, in the family's order).
export function memberFilter(family, selected, onChange) {
  const chosen = new Set(selected.map((n) => n.toLowerCase()));
  const boxes = family.map((member) => {
    const box = el('input', { type: 'checkbox', value: member.name, checked: chosen.has(member.name.toLowerCase()) });
    const swatch = el('span', { className: 'swatch' });
    swatch.style.backgroundColor = member.colour;
    const label = el('label', { className: 'member' }, box, swatch, member.name);
    label.style.borderColor = member.colour;
    return { box, label };
  });
  const names = () => boxes.filter((b) => b.box.checked).map((b) => b.box.value);
  const all = el('button', { type: 'button', className: 'member-all' }, 'Everyone');
  all.addEventListener('click', () => {
    for (const b of boxes) b.box.checked = true;
    saveSelection(names());
    onChange(names());
  });
  const node = el('fieldset', { className: 'member-filter' }, el('legend', {}, 'Members'),
    boxes.map((b) => b.label), all);
  node.addEventListener('change', () => {
    saveSelection(names());
    onChange(names());
  });
  return node;
}

// ---- dates ----
// A day is {y, m, d} with m counted from 1. The service takes dates as month/day/year texts.

export function today() {
  const now = new Date();
  return { y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate() };
}

const two = (n) => String(n).padStart(2, '0');

export function daysInMonth(y, m) {
  return new Date(y, m, 0).getDate();
}

// Weekday of a day, 0 = Sunday.
export function weekday(day) {
  return new Date(day.y, day.m - 1, day.d).getDay();
}

export function addDays(day, n) {
  const t = new Date(day.y, day.m - 1, day.d + n);
  return { y: t.getFullYear(), m: t.getMonth() + 1, d: t.getDate() };
}

export function addMonths(month, n) {
  const t = new Date(month.y, month.m - 1 + n, 1);
  return { y: t.getFullYear(), m: t.getMonth() + 1 };
}

export function sameDay(a, b) {
  return a.y === b.y && a.m === b.m && a.d === b.d;
}

// "2026-12-05" (the routes' form) <-> {y, m, d}; null when the text names no day.
export function parseIsoDay(text) {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(String(text ?? ''));
  if (!m) return null;
  const day = { y: +m[1], m: +m[2], d: +m[3] };
  return day.m >= 1 && day.m <= 12 && day.d >= 1 && day.d <= daysInMonth(day.y, day.m) ? day : null;
}

export function isoDay(day) {
  return `${day.y}-${two(day.m)}-${two(day.d)}`;
}

// "2026-12" <-> {y, m}
export function parseIsoMonth(text) {
  const m = /^(\d{4})-(\d{1,2})$/.exec(String(text ?? ''));
  return m && +m[2] >= 1 && +m[2] <= 12 ? { y: +m[1], m: +m[2] } : null;
}

export function isoMonth(month) {
  return `${month.y}-${two(month.m)}`;
}

// "12/5/2026" or "12/05/2026" (the service's form) -> {y, m, d}; null when it names no day.
export function parseSlashDate(text) {
  const m = /^\s*(\d{1,2})\/(\d{1,2})\/(\d{4})\s*$/.exec(String(text ?? ''));
  return m ? parseIsoDay(`${m[3]}-${m[1]}-${m[2]}`) : null;
}

// The service's date text with two-digit month and day ("12/05/2026"): the form the day view compares
// and the form completion dates are kept in.
export function slashDate(day) {
  return `${two(day.m)}/${two(day.d)}/${day.y}`;
}

// The day text the popups key their day map by: the day without a leading zero ("12/5/2026").
export function popupDate(day) {
  return `${day.m}/${day.d}/${day.y}`;
}

const kMonthNames = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
const kDayNames = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

export function monthTitle(month) {
  return `${kMonthNames[month.m - 1]} ${month.y}`;
}

export function dayTitle(day) {
  return `${kDayNames[weekday(day)]}, ${kMonthNames[day.m - 1]} ${day.d}, ${day.y}`;
}

// ---- times ----
// ---- the markup's inline calls ----

// Parses an inline handler's text such as `javascript:showOptionMenu(this,1765800000.12,"SimpleEntry")`
// into {name, args}: quoted arguments without their quotes, `this` as null, anything else as its text.
// Null when the text is not one plain call.
export function parseInlineCall(text) {
  const m = /^\s*(?:javascript:)?\s*([A-Za-z_$][\w$]*)\s*\(([\s\S]*)\)\s*;?\s*$/.exec(String(text ?? ''));
  if (!m) return null;
  const args = [];
  const source = m[2];
  let i = 0;
  while (i < source.length) {
    while (i < source.length && /\s/.test(source[i])) i++;
    if (i >= source.length) break;
    const quote = source[i];
    let value;
    if (quote === '"' || quote === "'") {
      const end = source.indexOf(quote, i + 1);
      if (end < 0) return null;
      value = source.slice(i + 1, end);
      i = end + 1;
    } else {
      let end = source.indexOf(',', i);
      if (end < 0) end = source.length;
      value = source.slice(i, end).trim();
      if (!/^-?[\w.]+$/.test(value)) return null;  // a name or a number, nothing that could be code
      if (value === 'this') value = null;
      i = end;
    }
    args.push(value);
    while (i < source.length && /\s/.test(source[i])) i++;
    if (i < source.length) {
      if (source[i] !== ',') return null;
      i++;
    }
  }
  return { name: m[1], args };
}

// Routes clicks (and Enter in a text field) inside container to handlers[name](element, ...args) for
// the nearest element whose inline handler calls `name`. Returns a function that stops it.
export function delegateCalls(container, handlers) {
  const dispatch = (event, attribute) => {
    const target = event.target.closest(`[${attribute}]`);
    if (!target || !container.contains(target)) return;
    const call = parseInlineCall(target.getAttribute(attribute));
    if (!call || !Object.hasOwn(handlers, call.name)) return;
    if (target.tagName !== 'INPUT' || target.type !== 'checkbox') event.preventDefault();
    handlers[call.name](target, ...call.args.slice(call.args[0] === null ? 1 : 0));
  };
  const onClick = (event) => dispatch(event, 'onclick');
  const onKey = (event) => {
    if (event.key === 'Enter') dispatch(event, 'onkeypress');
  };
  container.addEventListener('click', onClick);
  container.addEventListener('keydown', onKey);
  return () => {
    container.removeEventListener('click', onClick);
    container.removeEventListener('keydown', onKey);
  };
}

// The HTML pieces the service answers a page with, joined; throws when the service answered nothing.
export function joinPieces(answer, what) {
  if (!Array.isArray(answer)) throw new Error(`The service could not build ${what}.`);
  return answer.join('');
}
