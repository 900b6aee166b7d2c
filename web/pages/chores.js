// The chore chart: one week, per member, each chore with its days as check boxes (a member ticks
// their own, on a phone too), the ticked ones counted and the chores' points added up; below it the
// family's rotating chores, made, changed and deleted here (chore_rotation.js says how they are
// stored). Route: #/chores, or #/chores/YYYY-MM-DD for the week of that day.
//
// The week is the calendar's seven day views (getEventsForWeek), so the chart shows what the day page
// and the planner show: the activity page's chores and every tracked list item, rotating ones among
// them. A tick is the calendar's chore completion (setChoreCompleted) for that member and day.
import { addDays, dayParts, dayTitle, isoDay, parseDay, slashDate, today } from '../dates.js';
import { el, familyMembers, field, statusLine, useStyleSheet } from '../ui.js';
import { request } from '../xmlrpc.js';
import * as cal from './calendar_common.js';
import { confirmStep } from './household.js';
import * as rot from './chore_rotation.js';

const kDayNames = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

let formCount = 0;  // numbers the form's ids

export async function render(root, args) {
  cal.useStyles();
  useStyleSheet('chores-css', '/app/pages/chores.css');
  const family = cal.calendarFamily(await familyMembers());
  if (!family) {
    root.append(cal.noHousehold());
    return undefined;
  }
  const monday = rot.mondayOf(parseDay(args[0]) ?? today());
  const week = Array.from({ length: 7 }, (_, i) => addDays(monday, i));
  const link = (day, text, className) => el('a', { href: `#/chores/${isoDay(day)}`, className: `cal-step ${className}` }, text);
  const thisWeek = rot.mondayOf(today());
  const header = el('header', { className: 'cal-head' },
    link(addDays(monday, -7), '‹ Previous week', 'week-prev'),
    el('h1', { id: 'chores-title' }, 'Chore chart'),
    link(addDays(monday, 7), 'Next week ›', 'week-next'),
    isoDay(thisWeek) !== isoDay(monday) ? link(thisWeek, 'This week', 'week-today') : null);
  const weekText = el('p', { className: 'chart-week', id: 'chart-week' }, `Week of ${dayTitle(monday)}`);
  const chooser = cal.memberChooser(family);
  const status = statusLine();
  status.id = 'chores-status';
  const chart = el('div', { className: 'chore-chart', id: 'chore-chart', 'aria-busy': 'true' });
  const rotations = el('section', { className: 'rotations', 'aria-labelledby': 'rotations-title' });

  let drawn = 0;
  const drawChart = async (focusKey) => {
    const ticket = ++drawn;
    chart.setAttribute('aria-busy', 'true');
    const everyone = family.map((m) => m.name.toLowerCase());
    const views = await request(cal.CAL, 'getEventsForWeek', week.map((day) => [everyone, ...dayParts(day)]));
    if (ticket !== drawn) return;
    if (!Array.isArray(views)) throw new Error('The service could not read the week.');
    const shown = new Set(cal.selectionOf(family));
    chart.replaceChildren(...family.filter((m) => shown.has(m.name)).map((member) =>
      memberCard(member, rot.memberWeek(views, monday, member.name), tick)));
    chart.setAttribute('aria-busy', 'false');
    if (focusKey) chart.querySelector(`input[data-key="${CSS.escape(focusKey)}"]`)?.focus();
  };
  const redraw = (focusKey) => drawChart(focusKey).catch((error) => status.show(error.message, true));

  async function tick(box, member, row, day) {
    box.disabled = true;
    const date = slashDate(day);
    try {
      const answer = await request(cal.CAL, 'setChoreCompleted', row.id, date, member.toLowerCase(),
        box.checked ? date : 'false');
      if (answer === false || answer === null) throw new Error('The service did not record it.');
      status.show(`${row.title}, ${dayTitle(day)}: ${box.checked ? 'done' : 'not done'} for ${member}.`);
    } catch (error) {
      status.show(`${row.title}: ${error.message}`, true);
    }
    await redraw(box.dataset.key);
  }

  const showRotations = () => drawRotations(rotations, family, status, async () => {
    await redraw();
    await showRotations();
  }).catch((error) => status.show(error.message, true));

  const stop = cal.followMember(() => {
    chooser.sync();
    redraw();
  });
  root.append(header, weekText, chooser, status, chart, rotations);
  await Promise.all([redraw(), showRotations()]);
  return stop;
}

// ---- the chart ----

// A member's week: the counts, then each chore with a check box per day it falls on.
function memberCard(member, rows, tick) {
  const t = rot.tally(rows);
  const titleId = `chart-${member.name.toLowerCase().replace(/[^a-z0-9]+/g, '-')}`;
  const summary = t.total === 0
    ? 'No chores this week.'
    : `${t.done} of ${t.total} done (${t.percent}%) · ${t.pointsDone} of ${t.points} ${t.points === 1 ? 'point' : 'points'}`;
  return el('section', { className: 'chart-member', 'aria-labelledby': titleId, 'data-member': member.name },
    el('h2', { id: titleId }, cal.memberDot(member.colour), member.name),
    el('p', { className: 'chart-summary' }, summary),
    rows.length === 0 ? null : el('ul', { className: 'chart-chores' }, rows.map((row) => {
      const nameId = `${titleId}-${row.id.replace(/[^0-9a-z]/gi, '-')}`;
      return el('li', { className: 'chart-chore' },
        el('span', { className: 'chore-name', id: nameId }, row.time ? `${row.time} ${row.title}` : row.title),
        el('span', { className: 'chore-points' }, row.points === 1 ? '1 point' : `${row.points} points`),
        el('div', { className: 'chore-days', role: 'group', 'aria-labelledby': nameId }, row.days.map(({ day, done }) => {
          const box = el('input', { type: 'checkbox', checked: done });
          box.dataset.key = `${member.name}|${row.id}|${isoDay(day)}`;
          box.addEventListener('change', () => tick(box, member.name, row, day));
          const weekday = kDayNames[rot.mondayFirst(day)];
          return el('label', { className: done ? 'chore-day done' : 'chore-day', title: dayTitle(day) }, box,
            el('span', { 'aria-hidden': 'true' }, `${weekday.slice(0, 3)} ${day.d}`),
            el('span', { className: 'visually-hidden' }, `${weekday} ${day.d}`));
        })));
    })));
}

// ---- rotating chores ----

async function drawRotations(section, family, status, changed) {
  const items = await request(cal.CAL, 'getListEntry', rot.kList);
  const found = rot.rotationsOf(items);
  const list = el('ul', { className: 'rotation-list' });
  const addButton = el('button', { type: 'button', className: 'primary', id: 'rotation-new' }, 'New rotating chore');
  const place = el('div', { className: 'rotation-form-place' });
  const openForm = (existing, back) => {
    place.replaceChildren(rotationForm(family, existing, status, async () => {
      place.replaceChildren();
      await changed();
    }, () => {
      place.replaceChildren();
      back.focus();
    }));
    place.querySelector('input')?.focus();
  };
  addButton.addEventListener('click', () => openForm(null, addButton));
  for (const r of found) {
    const change = el('button', { type: 'button', className: 'small' }, 'Change');
    const remove = el('button', { type: 'button', className: 'small delete' }, 'Delete');
    change.setAttribute('aria-label', `Change ${r.title}`);
    remove.setAttribute('aria-label', `Delete ${r.title}`);
    const actions = el('div', { className: 'rotation-actions' }, change, remove);
    const row = el('li', { className: 'rotation' },
      el('span', { className: 'rotation-title' }, r.title),
      el('span', { className: 'rotation-what' }, describeRotation(r)), actions);
    change.addEventListener('click', () => openForm(r, change));
    remove.addEventListener('click', () => {
      const question = confirmStep(`Delete "${r.title}" and all ${r.items.length} of its turns?`, 'Delete', async () => {
        try {
          await deleteItems(r.items);
        } catch (error) {
          status.show(`Deleting "${r.title}" failed: ${error.message}`, true);
          return false;
        }
        status.show(`"${r.title}" is deleted.`);
        await changed();
        return true;
      }, () => {
        question.replaceWith(actions);
        remove.focus();
      });
      actions.replaceWith(question);
    });
    list.append(row);
  }
  section.replaceChildren(el('h2', { id: 'rotations-title' }, 'Rotating chores'),
    found.length === 0 ? el('p', { className: 'hint' }, 'No chore rotates yet.') : list, addButton, place);
}

function describeRotation(r) {
  const every = r.every === 1 ? 'every week' : `every ${r.every} weeks`;
  const days = r.days.length === 7 ? 'every day' : r.days.map((n) => rot.kWeekdays[n]).join(', ');
  const turns = r.turns === 'each' ? 'each occurrence' : 'weekly';
  return `${days}, ${every}, ${isoDay(r.from)} to ${isoDay(r.until)} · ${r.points} points · ` +
    `turns ${turns}: ${r.members.join(', ')}`;
}

async function deleteItems(items) {
  const answers = await Promise.all(items.map((item) => request(cal.CAL, 'deleteListEntry', String(item.EventID))));
  if (answers.some((a) => a === null || a === false)) throw new Error('the service kept some of its turns.');
}

// The form of a new rotating chore, or of a change to `existing` (a rotation of rotationsOf).
function rotationForm(family, existing, status, saved, cancelled) {
  const n = ++formCount;
  const id = (name) => `rotation-${n}-${name}`;
  const start = today();
  const title = el('input', { id: id('title'), name: 'title', required: true, value: existing?.title ?? '',
    autocomplete: 'off' });
  const points = el('input', { id: id('points'), name: 'points', type: 'number', min: '0', step: '1',
    value: String(existing?.points ?? 1) });
  const from = el('input', { id: id('from'), name: 'from', type: 'date', required: true,
    value: isoDay(existing?.from ?? start) });
  const until = el('input', { id: id('until'), name: 'until', type: 'date', required: true,
    value: isoDay(existing?.until ?? addDays(start, 12 * 7 - 1)) });
  const every = el('select', { id: id('every'), name: 'every' },
    [1, 2, 3, 4].map((k) => el('option', { value: String(k), selected: k === (existing?.every ?? 1) },
      k === 1 ? 'week' : `${k} weeks`)));
  const chosenDays = new Set(existing?.days ?? [rot.mondayFirst(start)]);
  const days = el('fieldset', { className: 'days' }, el('legend', {}, 'Days'),
    rot.kWeekdays.map((short, i) => el('label', { className: 'check' },
      el('input', { type: 'checkbox', name: 'day', value: String(i), checked: chosenDays.has(i) }),
      el('span', { 'aria-hidden': 'true' }, short), el('span', { className: 'visually-hidden' }, kDayNames[i]))));
  const chosenMembers = new Set((existing?.members ?? []).map((m) => m.toLowerCase()));
  const members = el('fieldset', { className: 'days' }, el('legend', {}, 'Rotate among'),
    family.map((m) => el('label', { className: 'check' },
      el('input', { type: 'checkbox', name: 'member', value: m.name, checked: chosenMembers.has(m.name.toLowerCase()) }),
      cal.memberDot(m.colour), m.name)));
  const turns = el('fieldset', { className: 'days' }, el('legend', {}, 'The turn passes'),
    Object.entries(rot.kTurns).map(([value, text]) => el('label', { className: 'check' },
      el('input', { type: 'radio', name: id('turns'), value, checked: value === (existing?.turns ?? 'weekly') }), text)));
  const line = statusLine();
  const save = el('button', { type: 'submit', className: 'primary' }, existing ? 'Save the change' : 'Save rotation');
  const cancel = el('button', { type: 'button' }, 'Cancel');
  cancel.addEventListener('click', cancelled);
  const form = el('form', { className: 'card rotation-form', 'aria-labelledby': id('heading'), noValidate: true },
    el('h3', { id: id('heading') }, existing ? `Change "${existing.title}"` : 'New rotating chore'),
    el('div', { className: 'fields' }, field('Chore', title), field('Points', points), field('First day', from),
      field('Last day', until), field('Every', every)),
    days, members, turns, line, el('div', { className: 'actions' }, save, cancel));
  form.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      cancelled();
    }
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const r = {
      key: existing?.key ?? rot.newKey(),
      title: title.value.trim(),
      points: Number(points.value),
      from: parseDay(from.value),
      until: parseDay(until.value),
      every: Number(every.value),
      days: [...days.querySelectorAll('input:checked')].map((box) => Number(box.value)),
      members: [...members.querySelectorAll('input:checked')].map((box) => box.value),
      turns: turns.querySelector('input:checked')?.value ?? 'weekly',
    };
    let plan;
    try {
      if (!r.title) throw new Error('Type the chore first.');
      if (!Number.isInteger(r.points) || r.points < 0) throw new Error('Points are a whole number, 0 or more.');
      plan = rot.rotationPlan(r);
    } catch (error) {
      line.show(error.message, true);
      return;
    }
    save.disabled = cancel.disabled = true;
    line.show(`Saving ${plan.length} turns…`);
    try {
      await saveRotation(r, plan, existing);
    } catch (error) {
      line.show(`Saving failed: ${error.message}`, true);
      save.disabled = cancel.disabled = false;
      return;
    }
    status.show(`"${r.title}" is saved: ${plan.length} turns among ${r.members.join(', ')}.`);
    await saved();
  });
  return form;
}

// Stores the rotation's turns; a change stores the new turns first, ticks them where the old ones were
// ticked for the same member and day, and then deletes the old turns, so a failure leaves the old
// rotation as it was.
async function saveRotation(r, plan, existing) {
  const ids = await request(cal.CAL, 'synchronize', rot.itemArrays(r, plan));
  const made = Array.isArray(ids) ? ids.filter((x) => typeof x === 'string' || typeof x === 'number') : [];
  if (made.length !== plan.length) {
    await deleteItems(made.map((EventID) => ({ EventID }))).catch(() => {});
    throw new Error('the service did not store every turn.');
  }
  if (!existing) return;
  for (const { at, member, date } of rot.keptTicks(existing.items, plan, r.days)) {
    await request(cal.CAL, 'setChoreCompleted', String(ids[at]), date, member, date);
  }
  await deleteItems(existing.items);
}
