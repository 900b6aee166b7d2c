// The entry form's repeat rules: the free-form schedule each is stored as (the forms the date script
// documents) and back, and texts that are no such rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { describeRule, parseRule, ruleExpression } from '../../web/pages/repeat_rules.js';

const first = { y: 2030, m: 12, d: 17 };
const until = { y: 2031, m: 3, d: 31 };

const kCases = [
  [{ kind: 'daily', first, until }, '0:0:0:1*0:0:0**20301217*20301217*20310331', 'every day'],
  [{ kind: 'weeks', first, until: null, weeks: 3, days: [3, 1] }, '0:0:3*2,4:0:0:0**20301217*20301217*',
    'every 3 weeks on Tuesday, Thursday'],
  [{ kind: 'monthly', first, until: null, by: 'date', date: 31 }, '0:1*0:31:0:0:0**20301217*20301217*',
    'every month on the 31st'],
  [{ kind: 'monthly', first, until, by: 'weekday', ordinal: 2, weekday: 1 }, '0:1*2:2:0:0:0**20301217*20301217*20310331',
    'every month on the 2nd Tuesday'],
  [{ kind: 'monthly', first, until: null, by: 'weekday', ordinal: -1, weekday: 4 }, '0:1*-1:5:0:0:0**20301217*20301217*',
    'every month on the last Friday'],
  [{ kind: 'yearly', first: { y: 2028, m: 2, d: 29 }, until: null }, '1*2:0:29:0:0:0**20280229*20280229*',
    'every year on February 29'],
];

test('each rule is stored in its date script form and read back', () => {
  for (const [rule, text, words] of kCases) {
    assert.equal(ruleExpression(rule), text);
    const back = parseRule(text);
    assert.deepEqual(back, { ...rule, ...(rule.days ? { days: [...rule.days].sort() } : {}) });
    assert.equal(describeRule(back), words);
  }
});

test('texts that are no rule of the form are left alone', () => {
  for (const text of ['', 'every 2 weeks on tuesday', 'last friday of month', '0:1*-1:5:0:0:0',
    '0:0:2*9:0:0:0**20270104*20270104*', '0:1*0:15:0:0:0**2027*20270104*', null, undefined]) {
    assert.equal(parseRule(text), null, String(text));
  }
});
