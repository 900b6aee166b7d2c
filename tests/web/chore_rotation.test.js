// Which member has which turn of a rotating chore, the items that store the turns, and the chart's
// counts of a member's week.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { itemArrays, keptTicks, marker, memberWeek, readMarker, rotationPlan, rotationsOf, tally, turnDays }
  from '../../web/pages/chore_rotation.js';

const day = (text) => {
  const [y, m, d] = text.split('-').map(Number);
  return { y, m, d };
};
const iso = ({ y, m, d }) => `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
const turnsOf = (plan) => plan.map((t) => `${t.member} ${iso(t.start)}..${iso(t.end)}`);

// March 2030: the 4th, 11th, 18th and 25th are Mondays; the week of the 25th runs into April.
const base = { days: [0, 2], members: ['Ann', 'Bob', 'Cleo'], from: day('2030-03-06'), until: day('2030-04-03') };

test('the turn passes weekly, each week clipped to the first and last day', () => {
  const cases = [
    [{ turns: 'weekly', every: 1 }, [
      'Ann 2030-03-06..2030-03-10', 'Bob 2030-03-11..2030-03-17', 'Cleo 2030-03-18..2030-03-24',
      'Ann 2030-03-25..2030-03-31', 'Bob 2030-04-01..2030-04-03']],
    // Every second week from the week of the 6th: the weeks of the 4th, 18th and April 1st.
    [{ turns: 'weekly', every: 2 }, [
      'Ann 2030-03-06..2030-03-10', 'Bob 2030-03-18..2030-03-24', 'Cleo 2030-04-01..2030-04-03']],
    // A first week without a chosen day gives no one a turn: the first member starts on the first real day.
    [{ turns: 'weekly', every: 1, from: day('2030-03-07') }, [
      'Ann 2030-03-11..2030-03-17', 'Bob 2030-03-18..2030-03-24', 'Cleo 2030-03-25..2030-03-31',
      'Ann 2030-04-01..2030-04-03']],
  ];
  for (const [change, expected] of cases) {
    assert.deepEqual(turnsOf(rotationPlan({ ...base, ...change })), expected, JSON.stringify(change));
  }
});

test('with turns per occurrence each chosen day goes to the next member', () => {
  const plan = rotationPlan({ ...base, turns: 'each', every: 1, until: day('2030-03-20') });
  assert.deepEqual(plan.map((t) => `${t.member} ${iso(t.start)}`), [
    'Ann 2030-03-06', 'Bob 2030-03-11', 'Cleo 2030-03-13', 'Ann 2030-03-18', 'Bob 2030-03-20']);
  assert.ok(plan.every((t) => iso(t.start) === iso(t.end)));
});

test('a rotation that cannot be planned says why', () => {
  const cases = [
    [{ members: [] }, /members/],
    [{ days: [] }, /days/],
    [{ until: day('2030-03-01') }, /before the first/],
    [{ days: [6], from: day('2030-03-04'), until: day('2030-03-08') }, /None of the chosen days/],
    [{ days: [0, 1, 2, 3, 4, 5, 6], turns: 'each', until: day('2031-06-01') }, /more than 400/],
    [{ every: 0 }, /whole number/],
  ];
  for (const [change, message] of cases) {
    assert.throws(() => rotationPlan({ ...base, turns: 'weekly', every: 1, ...change }), message, JSON.stringify(change));
  }
});

test('the items: one tracked, shown item per turn in the Chores list, linked by the table identifier', () => {
  const r = { ...base, key: 'k1', title: 'Dishes', points: 2, turns: 'weekly', every: 1 };
  const plan = rotationPlan(r);
  const arrays = itemArrays(r, plan);
  assert.equal(arrays.length, plan.length);
  const first = arrays[1];
  assert.equal(first.length, 23);
  assert.deepEqual([first[0], first[2], first[3], first[4], first[6], first[11], first[12], first[13]],
    ['Dishes', 'ListMakerItem', ['Bob'], '0', 1, 2, 'Chores', ' ']);
  assert.deepEqual([first[15], first[16], first[17], first[18]], ['3/11/2030', '3/17/2030', 'Mon,Wed', 1]);
  assert.deepEqual(readMarker(first[22]), { key: 'k1', turns: 'weekly', every: 1, members: ['Ann', 'Bob', 'Cleo'] });

  // Read back from the list's field maps, the rotation is whole again.
  const maps = arrays.map((a, i) => ({ EventID: String(i), EventName: a[0], Points: a[11], StartDate: a[15],
    EndDate: a[16], RepeatDays: a[17], tableEventId: a[22] }));
  maps.push({ EventName: 'Milk', StartDate: '3/11/2030', EndDate: '3/11/2030', tableEventId: '' });
  const [found, ...others] = rotationsOf(maps);
  assert.deepEqual(others, []);
  assert.deepEqual([found.key, found.title, found.points, found.days, iso(found.from), iso(found.until),
    found.items.length], ['k1', 'Dishes', 2, [0, 2], '2030-03-06', '2030-04-03', 5]);
});

test('table identifiers that name no rotation, and names that need encoding', () => {
  for (const text of ['', 'rotation', 'rotation:k:weekly:1', 'rotation:k:monthly:1:Ann', 'rotation::weekly:1:Ann',
    'rotation:k:weekly:0:Ann', 'x:k:weekly:1:Ann', 'rotation:k:weekly:1:%E0%A4%A']) {
    assert.equal(readMarker(text), null, text);
  }
  const m = { key: 'k', turns: 'each', every: 3, members: ['Ann:Lee', 'Bo, Jr.'] };
  assert.ok(!marker(m).includes(','));
  assert.deepEqual(readMarker(marker(m)), m);
});

test('ticks survive a change for the days the member still has', () => {
  const plan = rotationPlan({ ...base, turns: 'weekly', every: 1 });
  const old = [{ CompletedFlag: { ann: ['03/06/2030', 'false'], bob: ['03/11/2030', '03/13/2030'] } },
    { CompletedFlag: { cleo: ['03/11/2030'] } }];
  assert.deepEqual(keptTicks(old, plan, base.days), [
    { at: 0, member: 'ann', date: '03/06/2030' }, { at: 1, member: 'bob', date: '03/11/2030' },
    { at: 1, member: 'bob', date: '03/13/2030' }]);
  assert.deepEqual(turnDays(plan[4], base.days).map(iso), ['2030-04-01', '2030-04-03']);
});

test('a member\'s week on the chart: own chores, their days, ticks and points', () => {
  const monday = day('2030-03-11');
  const dishes = { EventID: '1', EventName: 'Dishes', EventType: 'ListMakerItem', TrackFlag: 1, Points: 2,
    UsersArray: ['Bob'] };
  const bins = { EventID: '2', EventName: 'Bins', EventType: 'Chore', Points: 1, UsersArray: ['dan', 'bob'],
    StartTime: '7:00p' };
  const views = [
    [{ ...dishes, StartDate: '03/11/2030', CompletedFlag: { bob: ['03/11/2030'] } },
      { EventID: '3', EventName: 'Milk', EventType: 'ListMakerItem', TrackFlag: 0, UsersArray: ['bob'],
        StartDate: '03/11/2030' }],
    [],
    [{ ...dishes, StartDate: '03/13/2030', CompletedFlag: { bob: ['03/11/2030'] } },
      // a carried-over item of an earlier day is that day's chore
      { ...dishes, EventID: '4', StartDate: '03/06/2030', CompletedFlag: {} }],
    [{ ...bins, StartDate: '03/14/2030', CompletedFlag: { bob: ['false'], dan: ['03/14/2030'] } }],
    [], [], [],
  ];
  const rows = memberWeek(views, monday, 'Bob');
  assert.deepEqual(rows.map((r) => [r.title, r.time, r.points, r.days.map((d) => [iso(d.day), d.done])]), [
    ['Dishes', '', 2, [['2030-03-11', true], ['2030-03-13', false]]],
    ['Bins', '7:00p', 1, [['2030-03-14', false]]]]);
  assert.deepEqual(tally(rows), { done: 1, total: 3, points: 5, pointsDone: 2, percent: 33 });
  assert.deepEqual(tally(memberWeek(views, monday, 'Dan')), { done: 1, total: 1, points: 1, pointsDone: 1, percent: 100 });
  assert.deepEqual(tally([]), { done: 0, total: 0, points: 0, pointsDone: 0, percent: 0 });
});
