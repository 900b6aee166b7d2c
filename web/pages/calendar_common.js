// What the month and day pages share: the family's colours, the member selection, the fixes of the
// service's calendar markup, and the clicks on it. Days and times are dates.js's.
//
// The service's calendar markup carries inline handlers (onclick="getSeldate(...)" and the like). The
// page's Content-Security-Policy would refuse them; markup() moves them to data attributes before the
// markup is inserted, and one listener per container reads the nearest one, parses the call's name and
// literal arguments (never evaluates them) and hands them to the page's own function of that name.
import { currentMember, el, setCurrentMember, useStyleSheet } from '../ui.js';

import { CALENDAR as CAL, RENDER as HTML } from '../service.js';

export { CAL, HTML };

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

// The family as the calendar pages draw it: [{name, colour}] in the household's order, from the
// members ui.js reads (familyMembers, knownMembers); null when there is no household yet.
export function calendarFamily(members) {
  return Array.isArray(members) && members.length > 0
    ? members.map((member, i) => ({ name: member.name, colour: usableColour(member.color, i) }))
    : null;
}

export function sameFamily(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function noHousehold() {
  return el('p', { className: 'cal-empty' }, 'There is no household yet. ',
    el('a', { href: '#/setup' }, 'Set up the family'), ' first.');
}

// ---- who is looking ----
// One choice for the whole app: the member chosen in the navigation bar (ui.js currentMember), or
// everyone. The calendar pages show that member's entries, or everyone's; their own chooser is the
// same choice, and a change on either side reaches both through the window event "memberchange".

// The names of the members shown, in the family's order: the chosen member, or everyone when none is
// chosen (or the chosen name is no longer a member).
export function selectionOf(family) {
  const chosen = String(currentMember() ?? '').toLowerCase();
  const member = family.find((m) => m.name.toLowerCase() === chosen);
  return member ? [member.name] : family.map((m) => m.name);
}

// Calls onChange() after every change of the member shown; returns the function that stops it.
export function followMember(onChange) {
  window.addEventListener('memberchange', onChange);
  return () => window.removeEventListener('memberchange', onChange);
}

// The calendar's member chooser: "Everyone" and one choice per member, each with its colour dot (the
// legend of the dots on the entries). Choosing sets the app's current member.
export function memberChooser(family) {
  const name = 'shown-member';
  const current = () => {
    const selection = selectionOf(family);
    return selection.length === 1 && family.length > 1 ? selection[0] : '';
  };
  const option = (value, text, colour) => {
    const radio = el('input', { type: 'radio', name, value, checked: value === current() });
    const label = el('label', { className: value ? 'member' : 'member member-everyone' }, radio,
      colour ? memberDot(colour) : null, text);
    return label;
  };
  const node = el('fieldset', { className: 'member-filter' }, el('legend', {}, 'Show'),
    option('', 'Everyone'), family.map((m) => option(m.name, m.name, m.colour)));
  node.addEventListener('change', (event) => setCurrentMember(event.target.value || null));
  node.sync = () => {
    for (const radio of node.querySelectorAll('input')) radio.checked = radio.value === current();
  };
  return node;
}

// ---- member dots ----
// Member colours are drawn as dots beside dark text: a member's colour as text colour is often too
// faint to read (a green on white of 2.9:1).

export function memberDot(colour, title) {
  const dot = el('span', { className: 'dot', 'aria-hidden': 'true', title });
  dot.style.backgroundColor = colour;
  return dot;
}

// The dots of an entry's members (names as the entry keeps them, any case), in the family's order,
// and the members' names as text for a screen reader.
export function memberDots(family, members) {
  const lower = new Set((Array.isArray(members) ? members : []).map((n) => String(n).toLowerCase()));
  const shown = family.filter((m) => lower.has(m.name.toLowerCase()));
  if (shown.length === 0) return null;
  return el('span', { className: 'dots' }, shown.map((m) => memberDot(m.colour, m.name)),
    el('span', { className: 'visually-hidden' }, ` (${shown.map((m) => m.name).join(', ')})`));
}

// Takes the member colours out of the text colours of the service's markup in fragment (style
// "color:..." of its font elements) so that every entry is written in the page's dark ink; the dots
// carry the colours instead.
export function inkText(fragment) {
  for (const node of fragment.querySelectorAll('[style*="color"]')) {
    node.style.removeProperty('color');
    if (node.getAttribute('style')?.trim() === '') node.removeAttribute('style');
  }
  for (const node of fragment.querySelectorAll('font[color]')) node.removeAttribute('color');
}

// The fixes every piece of the service's calendar markup gets before it is inserted: no <blink>, no
// positive tab order, pictures with a text, and no id used twice: an id the markup repeats (the month's
// "Main" cells, the popup's "buttonid" buttons) becomes a class of the same name on each element.
export function tidyMarkup(fragment) {
  for (const blink of fragment.querySelectorAll('blink')) blink.replaceWith(el('span', {}, ...blink.childNodes));
  for (const node of fragment.querySelectorAll('[tabindex]')) {
    if (Number(node.getAttribute('tabindex')) > 0) node.removeAttribute('tabindex');
  }
  const count = new Map();
  for (const node of fragment.querySelectorAll('[id]')) count.set(node.id, (count.get(node.id) ?? 0) + 1);
  for (const node of fragment.querySelectorAll('[id]')) {
    if (count.get(node.id) < 2) continue;
    node.classList.add(node.id);
    node.removeAttribute('id');
  }
  for (const img of fragment.querySelectorAll('img:not([alt])')) img.setAttribute('alt', '');
}

// Takes away the ids of fragment except those keep(id) wants: markup shown beside other markup of the
// same service (the day popup and its quick-edit list) repeats ids across the two.
export function dropIds(fragment, keep = () => false) {
  for (const node of fragment.querySelectorAll('[id]')) {
    if (!keep(node.id)) node.removeAttribute('id');
  }
}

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
// the nearest element whose inline handler calls `name`: markup() has kept the handler's text in the
// data attribute (data-onclick, data-onkeypress). Returns a function that stops it.
export function delegateCalls(container, handlers) {
  const dispatch = (event, attribute) => {
    const target = event.target.closest(`[${attribute}]`);
    if (!target || !container.contains(target)) return;
    const call = parseInlineCall(target.getAttribute(attribute));
    if (!call || !Object.hasOwn(handlers, call.name)) return;
    if (target.tagName !== 'INPUT' || target.type !== 'checkbox') event.preventDefault();
    handlers[call.name](target, ...call.args.slice(call.args[0] === null ? 1 : 0));
  };
  const onClick = (event) => dispatch(event, 'data-onclick');
  const onKey = (event) => {
    if (event.key === 'Enter') dispatch(event, 'data-onkeypress');
  };
  container.addEventListener('click', onClick);
  container.addEventListener('keydown', onKey);
  return () => {
    container.removeEventListener('click', onClick);
    container.removeEventListener('keydown', onKey);
  };
}

// Makes the clickable text of node reachable with the keyboard: its content moves into a button
// (Enter and Space click it; the click reaches node's handler as a mouse click would).
export function asButton(node, label) {
  const button = el('button', { type: 'button', className: 'entry-button' }, ...node.childNodes);
  if (label) button.setAttribute('aria-label', label);
  node.append(button);
  return button;
}
