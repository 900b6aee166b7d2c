// The day page's reminder choice: which stored "Reminder" values name a lead, and what a save keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { kReminders, reminderLead, reminderValue } from '../../web/pages/day_entries.js';

test('only the lead texts name a reminder', () => {
  for (const [lead] of kReminders.slice(1)) assert.equal(reminderLead(lead), lead);
  assert.equal(reminderLead(' -PT10M '), '-PT10M');
  for (const other of [undefined, null, 0, 1, '0', '1', '', 'Birthday', 'Anniversary', '-P2D']) {
    assert.equal(reminderLead(other), '', String(other));
  }
});

test('none clears a lead and keeps any other stored value', () => {
  const cases = [
    ['-PT1H', undefined, '-PT1H'],  // a new entry
    ['', undefined, '0'],
    ['-P1D', 'Birthday', '-P1D'],
    ['', '-P1W', '0'],
    ['', 'Birthday', 'Birthday'],  // a birthday item stays yearly
    ['', 1, 1],
    ['', '0', '0'],
  ];
  for (const [lead, stored, saved] of cases) assert.equal(reminderValue(lead, stored), saved, `${lead} ${stored}`);
});
