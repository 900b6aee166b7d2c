// The value array the Lists page sends for a list item: the positions the calendar's list saves read.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { itemValues } from '../../web/pages/lists.js';

const kStartTime = 13;
const kEndTime = 14;

test('an item without a time is sent with the calendar\'s "no time", a single blank', () => {
  const fresh = itemValues({ title: 'Milk', date: '12/05/2026', details: '', members: ['Ann'], display: true },
    'Groceries');
  assert.equal(fresh.length, 23);
  assert.equal(fresh[kStartTime], ' ');
  assert.equal(fresh[kEndTime], '');
  const cases = [[{ StartTime: '' }, ' '], [{}, ' '], [{ StartTime: ' ' }, ' '], [{ StartTime: '9:00a' }, '9:00a']];
  for (const [stored, sent] of cases) {
    const values = itemValues({ title: 'Milk' }, 'Groceries', { EventID: '17.5', StartDate: '12/05/2026', ...stored });
    assert.equal(values[kStartTime], sent, JSON.stringify(stored));
  }
});
