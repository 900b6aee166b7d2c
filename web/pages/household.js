// What the lists, contacts and display pages share: the family's members, this group of pages' style
// sheet, a status line that shows what a change did, and the in-page question before a deletion.
import { el, serviceDate, useStyleSheet } from '../ui.js';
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

// Today's date as the service writes dates (month/day/year).
export function todayText(now = new Date()) {
  return serviceDate(now);
}

let confirmCount = 0;  // numbers the questions' texts, for their ids

// The question before something is deleted, asked in the page: the question, a button that does it
// and one that keeps things as they are (focused first, so Enter or Escape keeps). yes() answers
// whether it succeeded; while it runs both buttons are held, and after a failure they are offered
// again. The caller puts the question where the control that asked was, and no() puts that back.
export function confirmStep(question, yesText, yes, no) {
  const doIt = el('button', { type: 'button', className: 'delete confirm-yes' }, yesText);
  const keep = el('button', { type: 'button', className: 'confirm-no' }, 'Keep');
  const text = el('span', { className: 'confirm-text' }, question);
  const node = el('div', { className: 'confirm-step', role: 'group' }, text, doIt, keep);
  text.id = `confirm-${++confirmCount}`;
  node.setAttribute('aria-labelledby', text.id);
  doIt.addEventListener('click', async () => {
    doIt.disabled = keep.disabled = true;
    if (!(await yes())) doIt.disabled = keep.disabled = false;
  });
  keep.addEventListener('click', () => no());
  node.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !keep.disabled) {
      event.preventDefault();
      no();
    }
  });
  queueMicrotask(() => keep.focus());  // the caller has placed the question by then
  return node;
}
