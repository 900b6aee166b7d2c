// The texts the month and day pages read and write: the inline calls of the service's calendar
// markup, the days of a repeating entry, quick-add lines and the service's twelve-hour times.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { inputTime, serviceTime, sortByTime } from '../../web/dates.js';
import { parseInlineCall } from '../../web/pages/calendar_common.js';
import { parseQuickText, repeatDays, repeatDaysText } from '../../web/pages/day_entries.js';

test('inline calls are parsed, never run', () => {
  const cases = [
    ['getSeldate("12/5/2026")', { name: 'getSeldate', args: ['12/5/2026'] }],
    ['getSeldate("")', { name: 'getSeldate', args: [''] }],
    ['javascript:showOptionMenu(this,1765800000.12,"SimpleEntry")',
      { name: 'showOptionMenu', args: [null, '1765800000.12', 'SimpleEntry'] }],
    ['setCompleted(this,",ann,bob")', { name: 'setCompleted', args: [null, ',ann,bob'] }],
    ['showPop(this,"Chore","tom")', { name: 'showPop', args: [null, 'Chore', 'tom'] }],
    ["updateFlag('3')", { name: 'updateFlag', args: ['3'] }],
    ['closePop();', { name: 'closePop', args: [] }],
    ['alert(1);alert(2)', null],
    ['f(document.cookie)', { name: 'f', args: ['document.cookie'] }],
    ['f(x=1)', null],
    ['f("a" "b")', null],
    ['f("unclosed)', null],
    ['(function(){})()', null],
    ['', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseInlineCall(text), expected, text);
});

test('day selections read as the calendar reads them (0 = Monday)', () => {
  const cases = [
    ['', [0, 1, 2, 3, 4, 5, 6]],
    ['Mon,Wed', [0, 2]],
    ['wed, mon ,Wednesday', [0, 2]],
    ['weekdays', [0, 1, 2, 3, 4]],
    ['wd', [0, 1, 2, 3, 4]],
    ['Weekend', [5, 6]],
    ['weekendish', []],
    ['tu-th', [1, 2, 3]],
    ['Sat-Mon', []],
    ['thursday', [3]],
    ['tuesday', [1]],
    ['sunday', [6]],
    ['someday', []],
    ['xyz', []],
  ];
  for (const [text, days] of cases) assert.deepEqual(repeatDays(text), days, text);
  assert.equal(repeatDaysText([2, 0, 2]), 'Mon,Wed');
  assert.equal(repeatDaysText([0, 1, 2, 3, 4, 5, 6]), '');
  for (const days of [[0], [1, 3], [5, 6], [0, 2, 4]]) assert.deepEqual(repeatDays(repeatDaysText(days)), days);
});

test('quick-add lines', () => {
  const family = ['Ann', 'Bob', 'Mark'];
  const cases = [
    ['Soccer,330p, Mark', { title: 'Soccer', stime: '3:30p', etime: '', schedule: '', members: ['Mark'] }],
    ['Dentist,9:30a-10:15a,ann;BOB', { title: 'Dentist', stime: '9:30a', etime: '10:15a', schedule: '', members: ['Ann', 'Bob'] }],
    ['Call grandma', { title: 'Call grandma', stime: '', etime: '', schedule: '', members: [] }],
    ['Lunch,12p', { title: 'Lunch', stime: '12:00p', etime: '', schedule: '', members: [] }],
    ['Swim,every monday;4p-5p,Ann', { title: 'Swim', stime: '4:00p', etime: '5:00p', schedule: 'every monday', members: ['Ann'] }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseQuickText(text, family), expected, text);
  for (const bad of [',3p,Ann', 'Lunch,13', 'Lunch,Zoe', 'Lunch,3p-', 'Lunch,1p-2p-3p']) {
    assert.throws(() => parseQuickText(bad, family), Error, bad);
  }
});

test('times: the service twelve-hour texts and the time inputs', () => {
  const both = [['00:15', '12:15a'], ['09:30', '9:30a'], ['12:00', '12:00p'], ['23:05', '11:05p']];
  for (const [input, service] of both) {
    assert.equal(serviceTime(input), service, input);
    assert.equal(inputTime(service), input, service);
  }
  const read = [['9a', '09:00'], ['930p', '21:30'], ['9:30 PM', '21:30'], ['12a', '00:00'], [' ', ''], ['13:00p', ''],
    ['9:75a', ''], ['noon', '']];
  for (const [text, input] of read) assert.equal(inputTime(text), input, text);
  assert.equal(serviceTime(''), '');
});

test('a day\'s entries in time order: those without a time first, as given', () => {
  const day = [['1:00p', 'a'], ['9:30a', 'b'], [' ', 'c'], ['12:15p', 'd'], ['12:30a', 'e'], [undefined, 'f'],
    ['9:30a', 'g']].map(([StartTime, EventName]) => ({ StartTime, EventName }));
  assert.deepEqual(sortByTime(day).map((e) => e.EventName), ['c', 'f', 'e', 'b', 'g', 'd', 'a']);
  assert.equal(day[0].EventName, 'a');  // a sorted copy
});
