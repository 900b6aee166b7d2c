// What the lists, contacts and display pages share: the family's members, this group of pages' style
// sheet, and a status line that shows what a change did.
import { el, useStyleSheet } from '../ui.js';
import { request } from '../xmlrpc.js';

import { SETUP, CALENDAR, BOOK, LAYOUT, RENDER, SCREEN_SAVER } from '../service.js';

export { SETUP, CALENDAR, BOOK, LAYOUT, RENDER, SCREEN_SAVER };

// Adds the style sheet of these pages to the document once.
export function useStyles() {
  useStyleSheet('household-css', '/app/pages/household.css');
}

// The member names as typed on the family page, in household order; [] before the family is set up.
export async function memberNames() {
  const family = await request(SETUP, 'getPageDetails', 'familyinfo');
  const names = family && Array.isArray(family.UserArr) ? family.UserArr : [];
  return names.map(String).filter((name) => name.trim() !== '');
}

// The members with their colours: [{ name, color }]. The layout manager answers the member rows in
// the household's order; a member without a record row keeps no colour.
export async function members() {
  const names = await memberNames();
  let rows = [];
  try {
    const answer = await request(LAYOUT, 'getFamilyUsers');
    if (Array.isArray(answer)) rows = answer;
  } catch {
    rows = [];  // colours are a nicety: the names alone still serve
  }
  return names.map((name, i) => ({ name, color: Array.isArray(rows[i]) ? String(rows[i][4] || '') : '' }));
}

// A message for the status line of the page's next rendering (a change re-renders its page).
let carried = '';

// A line under a page's heading that reports the outcome of the last change.
export function statusLine() {
  const line = el('p', { className: 'status', role: 'status' });
  if (carried) {
    line.className = 'status ok';
    line.textContent = carried;
    carried = '';
  }
  return {
    node: line,
    ok(text) { line.className = 'status ok'; line.textContent = text; },
    later(text) { carried = text; },
    fail(text) { line.className = 'status error'; line.textContent = text; },
    clear() { line.className = 'status'; line.textContent = ''; },
  };
}

// Runs a change and reports a failure on the status line instead of leaving it unhandled. The service
// answers false when an operation failed; callers pass `expect` to treat such an answer as a failure.
export async function attempt(status, what, action, expect = (answer) => answer !== false) {
  try {
    const answer = await action();
    if (!expect(answer)) {
      status.fail(what + ' did not succeed.');
      return undefined;
    }
    return answer;
  } catch (error) {
    status.fail(what + ' failed: ' + error.message);
    return undefined;
  }
}

// Today's date as the service writes dates: month/day/year with a four-digit year, zero-padded.
export function todayText(now = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  return two(now.getMonth() + 1) + '/' + two(now.getDate()) + '/' + now.getFullYear();
}
