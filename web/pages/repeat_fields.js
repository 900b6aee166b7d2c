// The entry form's repeat controls: the last day (or no end), the days of the week, the number of
// weeks, and the date or weekday of a monthly entry. read() turns them, with the first day, into the
// stored fields of the series: a weekly entry keeps its dates and day selection, the other repeats a
// free-form schedule (repeat_rules.js).
import { compareDays, isoDay, parseDay, slashDate } from '../dates.js';
import { el } from '../ui.js';
import * as rules from './repeat_rules.js';

// A weekly entry without end runs to the last day the service's dates can name.
const kNoEnd = { y: 9999, m: 12, d: 31 };

const kWeekdays = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const kWeekdayNames = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

const refuse = (text, field) => Object.assign(new Error(text), { field });

// f: the fields of the entry being changed (day_entries.fieldsOf) or null; from: the day the form
// opens on; rule: the entry's free-form rule (repeat_rules.parseRule) or null; weeklyDays: the days
// (0 = Monday) of a weekly entry being changed; mondayFirst: a day's weekday (0 = Monday).
export function repeatFields({ f, from, rule, weeklyDays, mondayFirst }) {
  const storedEnd = rule ? rule.until : f ? parseDay(f.end) : null;
  const endless = Boolean(f) && (rule ? !rule.until : storedEnd !== null && storedEnd.y === kNoEnd.y);
  const untilDefault = storedEnd && !endless ? storedEnd : { y: from.y + 1, m: from.m, d: Math.min(from.d, 28) };
  const until = el('input', { name: 'until', type: 'date', value: isoDay(untilDefault), disabled: endless });
  const noEnd = el('input', { type: 'checkbox', name: 'no-end', checked: endless });
  noEnd.addEventListener('change', () => { until.disabled = noEnd.checked; });

  const chosen = new Set(rule?.days ?? weeklyDays ?? [mondayFirst(from)]);
  const dayBoxes = kWeekdays.map((name, i) =>
    el('label', { className: 'weekday' }, el('input', { type: 'checkbox', name: 'day', value: String(i),
      checked: chosen.has(i) }), name));
  const weeks = el('input', { name: 'weeks', type: 'number', min: '2', max: '52', value: String(rule?.weeks ?? 2),
    className: 'repeat-weeks' });

  const by = el('select', { name: 'by' },
    el('option', { value: 'date', selected: rule?.by !== 'weekday' }, 'On a date'),
    el('option', { value: 'weekday', selected: rule?.by === 'weekday' }, 'On a weekday'));
  const date = el('input', { name: 'month-date', type: 'number', min: '1', max: '31', className: 'repeat-date',
    value: String(rule?.date ?? from.d) });
  const ordinal = el('select', { name: 'ordinal' }, rules.kOrdinals.map(([n, text]) =>
    el('option', { value: String(n), selected: n === (rule?.ordinal ?? rules.ordinalOf(from)) }, text)));
  const weekday = el('select', { name: 'weekday' }, kWeekdayNames.map((name, i) =>
    el('option', { value: String(i), selected: i === (rule?.weekday ?? mondayFirst(from)) }, name)));

  const field = (label, input) => el('label', { className: 'form-field' }, label, ' ', input);
  const untilRow = el('div', { className: 'repeat-end' }, field('Until', until),
    el('label', { className: 'no-end' }, noEnd, ' No end'));
  const weeksRow = el('div', { className: 'repeat-every' }, field('Every', weeks), ' weeks');
  const daysRow = el('div', { className: 'weekdays' }, 'On ', dayBoxes);
  const dateField = field('Day of the month', date);
  const weekdayRow = el('div', { className: 'repeat-weekday' }, field('On the', ordinal), ' ',
    el('label', { className: 'form-field' }, el('span', { className: 'visually-hidden' }, 'Weekday'), weekday));
  const monthRow = el('div', { className: 'repeat-month' }, field('Every month', by), dateField, weekdayRow);
  const yearNote = el('p', { className: 'repeat-note' }, 'Every year on the first day’s date.');

  const showBy = () => {
    dateField.hidden = by.value !== 'date';
    weekdayRow.hidden = by.value !== 'weekday';
  };
  by.addEventListener('change', showBy);
  showBy();

  const nodes = [untilRow, weeksRow, daysRow, monthRow, yearNote];
  return {
    nodes,
    // Shows the controls the kind uses ('appointment', 'chore', 'weekly' or a rule's kind).
    show(kind, repeats) {
      untilRow.hidden = !repeats;
      weeksRow.hidden = kind !== 'weeks';
      daysRow.hidden = !(repeats && (kind === 'weekly' || kind === 'weeks' || kind === 'chore'));
      monthRow.hidden = kind !== 'monthly';
      yearNote.hidden = kind !== 'yearly';
    },
    // The series' stored fields {start, end, days, freeForm} for kind from the first day. Throws an
    // error whose field names the input at fault.
    read(kind, first) {
      const days = dayBoxes.map((l) => l.querySelector('input')).filter((b) => b.checked).map((b) => +b.value);
      let last = null;
      if (!noEnd.checked) {
        last = parseDay(until.value);
        if (!last || compareDays(last, first) < 0) throw refuse('The last day must not come before the first.', 'until');
      }
      if (kind === 'weekly' || kind === 'chore') {
        if (days.length === 0) throw refuse('Choose the days of the week.');
        return { start: slashDate(first), end: slashDate(last ?? kNoEnd), days, freeForm: '' };
      }
      const r = { kind, first, until: last };
      if (kind === 'weeks') {
        r.weeks = Number(weeks.value);
        if (!Number.isInteger(r.weeks) || r.weeks < 2 || r.weeks > 52) throw refuse('Choose every 2 to 52 weeks.', 'weeks');
        if (days.length === 0) throw refuse('Choose the days of the week.');
        r.days = days;
      } else if (kind === 'monthly') {
        r.by = by.value;
        if (r.by === 'date') {
          r.date = Number(date.value);
          if (!Number.isInteger(r.date) || r.date < 1 || r.date > 31) throw refuse('Choose a day of the month from 1 to 31.', 'month-date');
        } else {
          r.ordinal = Number(ordinal.value);
          r.weekday = Number(weekday.value);
        }
      }
      return { start: '', end: '', days: [], freeForm: rules.ruleExpression(r) };
    },
    inputs: { until, weeks, 'month-date': date },
  };
}
