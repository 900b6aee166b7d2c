// The app's one dates module: a day ({y, m, d}) from and to each text a peer reads, and the day
// arithmetic of the calendar pages across month, year and leap-day edges.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  addDays, addMonths, compareDays, dayParts, dayTitle, daysInMonth, isoDay, isoMonth, localDate, makeDay,
  minutesOf, monthTitle, parseDay, parseIsoMonth, sameDay, serviceDate, slashDate, today, weekday,
} from '../../web/dates.js';

test('every text of a day reads back as the same day, whichever form it was written in', () => {
  // [day, isoDay, serviceDate, slashDate, dayParts]
  const cases = [
    [{ y: 2026, m: 12, d: 5 }, '2026-12-05', '12/5/2026', '12/05/2026', ['05', '12', '2026']],
    [{ y: 2027, m: 1, d: 2 }, '2027-01-02', '1/2/2027', '01/02/2027', ['02', '01', '2027']],
    [{ y: 2024, m: 2, d: 29 }, '2024-02-29', '2/29/2024', '02/29/2024', ['29', '02', '2024']],
    [{ y: 1990, m: 12, d: 31 }, '1990-12-31', '12/31/1990', '12/31/1990', ['31', '12', '1990']],
  ];
  for (const [day, iso, service, slash, parts] of cases) {
    const name = JSON.stringify(day);
    assert.equal(isoDay(day), iso, name);
    assert.equal(serviceDate(day), service, name);
    assert.equal(slashDate(day), slash, name);
    assert.deepEqual(dayParts(day), parts, name);
    for (const text of [iso, service, slash, ` ${service} `]) assert.deepEqual(parseDay(text), day, text);
  }
});

test('a day sent as "5" or as "05" is the same day', () => {
  const day = { y: 2026, m: 3, d: 5 };
  for (const text of ['3/5/2026', '03/05/2026', '3/05/2026', '03/5/2026', '2026-03-05', '2026-3-5']) {
    assert.deepEqual(parseDay(text), day, text);
  }
  assert.ok(sameDay(parseDay('3/5/2026'), parseDay('03/05/2026')));
});

test('texts that name no day are refused', () => {
  const bad = ['', ' ', null, undefined, 'soon', '2026-12', '12/5/26', '2026/12/05', '12-05-2026', '2026-13-01',
    '2026-00-10', '2026-12-00', '2026-04-31', '2/30/2024', '2/29/2025', '2/29/1900', '005/1/2026', '12/5/2026x'];
  for (const text of bad) assert.equal(parseDay(text), null, String(text));
  assert.equal(makeDay(2026, 2, 29), null);
  assert.equal(makeDay(2026, 1.5, 1), null);
});

test('month lengths and leap years', () => {
  const cases = [[2024, 2, 29], [2025, 2, 28], [2000, 2, 29], [1900, 2, 28], [2100, 2, 28], [2026, 1, 31],
    [2026, 4, 30], [2026, 12, 31]];
  for (const [y, m, days] of cases) assert.equal(daysInMonth(y, m), days, `${y}-${m}`);
  assert.deepEqual(parseDay('2/29/2000'), { y: 2000, m: 2, d: 29 });
});

test('days are added across month, year and leap-day edges', () => {
  const cases = [
    ['2026-01-31', 1, '2026-02-01'],
    ['2026-02-28', 1, '2026-03-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2024-02-29', 1, '2024-03-01'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2026-12-31', 1, '2027-01-01'],
    ['2027-01-01', -1, '2026-12-31'],
    ['2024-02-29', 365, '2025-02-28'],
    ['2024-01-01', 366, '2025-01-01'],
    ['2026-12-05', 0, '2026-12-05'],
    ['1999-12-31', 1, '2000-01-01'],
    ['2026-03-29', 1, '2026-03-30'],  // a change of clocks in many zones changes no day
    ['2026-11-01', 7, '2026-11-08'],
  ];
  for (const [from, n, to] of cases) assert.equal(isoDay(addDays(parseDay(from), n)), to, `${from} ${n}`);
});

test('weekdays (0 = Sunday)', () => {
  const cases = [['1970-01-01', 4], ['2026-12-05', 6], ['2024-02-29', 4], ['2000-01-01', 6], ['1969-12-31', 3],
    ['2027-01-03', 0]];
  for (const [text, day] of cases) assert.equal(weekday(parseDay(text)), day, text);
  // The same as the browser's own calendar, day by day over leap and non-leap years.
  let day = { y: 1999, m: 12, d: 25 };
  for (let i = 0; i < 2000; i++, day = addDays(day, 1)) {
    const date = new Date(day.y, day.m - 1, day.d, 12);
    assert.deepEqual([date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getDay()],
      [day.y, day.m, day.d, weekday(day)], isoDay(day));
  }
});

test('months are stepped across year edges', () => {
  const cases = [[{ y: 2026, m: 12 }, 1, '2027-01'], [{ y: 2027, m: 1 }, -1, '2026-12'], [{ y: 2026, m: 5 }, -17, '2024-12'],
    [{ y: 2026, m: 5 }, 24, '2028-05'], [{ y: 2026, m: 5, d: 31 }, 1, '2026-06']];
  for (const [month, n, text] of cases) {
    assert.equal(isoMonth(addMonths(month, n)), text, `${JSON.stringify(month)} ${n}`);
    assert.deepEqual(parseIsoMonth(text), addMonths(month, n));
  }
  for (const bad of ['2026-13', '2026-0', '2026', '12/2026', null]) assert.equal(parseIsoMonth(bad), null, String(bad));
});

test('days are ordered and named', () => {
  assert.ok(compareDays(parseDay('2026-12-31'), parseDay('2027-01-01')) < 0);
  assert.ok(compareDays(parseDay('2026-02-01'), parseDay('2026-01-31')) > 0);
  assert.equal(compareDays(parseDay('2/9/2026'), parseDay('2026-02-09')), 0);
  assert.equal(dayTitle({ y: 2026, m: 12, d: 5 }), 'Saturday, December 5, 2026');
  assert.equal(monthTitle({ y: 2024, m: 2 }), 'February 2024');
});

test('the edges to the browser\'s Date: today and the day at local noon', () => {
  assert.deepEqual(today(new Date(2026, 11, 31, 23, 59)), { y: 2026, m: 12, d: 31 });
  assert.deepEqual(today(new Date(2027, 0, 1, 0, 0)), { y: 2027, m: 1, d: 1 });
  for (const day of [{ y: 2024, m: 2, d: 29 }, { y: 2026, m: 12, d: 5 }, { y: 50, m: 3, d: 1 }]) {
    const date = localDate(day);
    assert.deepEqual(today(date), day, JSON.stringify(day));
    assert.equal(date.getHours(), 12);
  }
});

test('minutes after midnight of the calendar\'s times', () => {
  const cases = [['12:00a', 0], ['12:30a', 30], ['9:30a', 570], ['12:00p', 720], ['11:59p', 1439], ['21:30', 1290],
    [' ', -1], ['', -1], [undefined, -1], ['noon', -1]];
  for (const [text, minutes] of cases) assert.equal(minutesOf(text), minutes, String(text));
});
