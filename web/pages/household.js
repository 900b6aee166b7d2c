// What the lists, contacts and display pages share: this group of pages' style sheet, a change that
// reports its failure on the page's status line, and the in-page question before a deletion.
import { el, useStyleSheet } from '../ui.js';

import { SETUP, CALENDAR, BOOK, LAYOUT, RENDER, SCREEN_SAVER } from '../service.js';

export { SETUP, CALENDAR, BOOK, LAYOUT, RENDER, SCREEN_SAVER };

// Adds the style sheet of these pages to the document once.
export function useStyles() {
  useStyleSheet('household-css', '/app/pages/household.css');
}

// Runs a change and reports a failure on the status line (ui.js statusLine) instead of leaving it
// unhandled. The service answers false when an operation failed; callers pass `expect` to treat such
// an answer as a failure.
export async function attempt(status, what, action, expect = (answer) => answer !== false) {
  try {
    const answer = await action();
    if (!expect(answer)) {
      status.show(what + ' did not succeed.', true);
      return undefined;
    }
    return answer;
  } catch (error) {
    status.show(what + ' failed: ' + error.message, true);
    return undefined;
  }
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
