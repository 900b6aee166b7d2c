// The family lists: every list with its short key, the items of the chosen list, adding, changing and
// deleting items and lists, and opening a list by its short key. Route: #/lists[/<list name>].
import { el } from '../ui.js';
import { request } from '../xmlrpc.js';
import { CALENDAR, attempt, memberNames, statusLine, todayText, useStyles } from './household.js';

const call = (method, ...args) => request(CALENDAR, method, ...args);

// The service's answer for "no short key" (empty key, no key map, or a key mapped to no list).
const NO_KEY = 'NOKEY';

// The value array of one list item, by position, as the calendar's list saves read it. `stored` is the
// item's field map when an existing item is changed; a new item takes its defaults.
export function itemValues({ title, date, details, members, display }, listName, stored = null) {
  const s = stored || {};
  const day = date || s.StartDate || todayText();
  return [
    title,
    s.EventDesc ?? '',
    'ListMakerItem',
    members ?? s.UsersArray ?? [],
    stored ? String(s.EventID) : '0',
    s.FreeFormSchedule ?? '',
    s.TrackFlag ?? '0',
    s.CarryoverFlag ?? '0',
    s.Invitation ?? '0',
    s.Holiday ?? '0',
    s.Reminder ?? '0',
    s.Points ?? 0,
    listName,
    // A single blank is the calendar's "no time": the empty text would be left out of the item's
    // occurrences, and the pages read a start time from every entry of a day.
    String(s.StartTime ?? '').trim() ? s.StartTime : ' ',
    s.EndTime ?? '',
    day,
    date || s.EndDate || day,
    s.RepeatDays ?? '',
    display === undefined ? (s.DisplayFlag ?? 0) : (display ? 1 : 0),
    s.location ?? '',
    details ?? s.details ?? '',
    s.TaskFlag ?? '0',
    s.tableEventId ?? '',
  ];
}

// A list definition array: name, short key, keywords, notes, type, publisher, co-publisher, shared,
// publisher flag.
function definition(name, shortKey, notes) {
  return [name, shortKey, '', notes, 'Private', '', '', 'No', 'No'];
}

// "2026-12-15" (a date input) <-> "12/15/2026" (the service's dates).
export function toServiceDate(isoDay) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(isoDay || '');
  return m ? `${m[2]}/${m[3]}/${m[1]}` : '';
}
export function toInputDate(serviceDay) {
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(serviceDay || '');
  return m ? `${m[3]}-${m[1].padStart(2, '0')}-${m[2].padStart(2, '0')}` : '';
}

async function listNamesAndKeys() {
  const answer = await call('getListEventArrKeys');
  if (!Array.isArray(answer) || answer.length < 2) return [];
  const [names, keys] = answer;
  return names.map((name, i) => ({ name: String(name), key: String(keys[i] ?? '') }));
}

async function listItems(name) {
  const answer = await call('getListEntry', name);
  return Array.isArray(answer) ? answer : [];
}

export async function render(root, args) {
  useStyles();
  const chosen = args[0] || '';
  const status = statusLine();
  const [lists, names] = await Promise.all([listNamesAndKeys(), memberNames()]);
  const go = (name) => { location.hash = name ? '#/lists/' + encodeURIComponent(name) : '#/lists'; };
  const reload = () => window.dispatchEvent(new HashChangeEvent('hashchange'));

  // Opening a list by its short key.
  const keyInput = el('input', { name: 'shortkey', placeholder: 'Short key', size: 8, autocomplete: 'off' });
  const keyForm = el('form', { className: 'inline', id: 'list-key-form' }, keyInput, el('button', { type: 'submit' }, 'Open'));
  keyForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const key = keyInput.value.trim();
    const name = await attempt(status, 'Looking up the short key', () => call('checkListKey', key));
    if (name === undefined) return;
    if (name === NO_KEY) status.fail('No list has the short key "' + key + '".');
    else go(String(name));
  });

  // The lists, each a link with its short key.
  const nav = el('ul', { className: 'list-names' }, lists.map(({ name, key }) =>
    el('li', { className: name === chosen ? 'chosen' : '' },
      el('a', { href: '#/lists/' + encodeURIComponent(name) }, name),
      key ? el('span', { className: 'key' }, key) : null)));

  // A new list.
  const newName = el('input', { name: 'listname', placeholder: 'New list', required: true });
  const newKey = el('input', { name: 'listkey', placeholder: 'Short key', size: 8 });
  const newForm = el('form', { className: 'inline', id: 'new-list-form' }, newName, newKey,
    el('button', { type: 'submit' }, 'Add list'));
  newForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = newName.value.trim();
    const key = newKey.value.trim();
    if (!name) return;
    const free = await attempt(status, 'Checking the name', () => call('isListNameValid', name));
    if (free === undefined) return;
    if (free !== 'true') { status.fail('A list named "' + name + '" exists already.'); return; }
    if (key && lists.some((l) => l.key === key)) { status.fail('The short key "' + key + '" is taken.'); return; }
    const saved = await attempt(status, 'Saving the list', () => call('saveListEventArr', [], definition(name, key, '')));
    if (saved !== undefined) go(name);
  });

  root.append(el('h1', {}, 'Lists'), status.node,
    el('div', { className: 'lists-layout' },
      el('aside', { className: 'lists-side' }, keyForm, nav, newForm),
      el('section', { className: 'list-body', id: 'list-body' })));
  const body = root.querySelector('#list-body');

  if (!chosen) {
    body.append(el('p', { className: 'hint' }, lists.length ? 'Choose a list.' : 'No lists yet: add one.'));
    return;
  }
  const entry = lists.find((l) => l.name === chosen);
  if (!entry) {
    body.append(el('p', { className: 'error' }, 'There is no list named "' + chosen + '".'));
    return;
  }
  const items = await listItems(chosen);

  const memberBoxes = (checked) => el('span', { className: 'members' }, names.map((name) =>
    el('label', {}, el('input', { type: 'checkbox', value: name, checked: checked(name) }), name)));
  const checkedIn = (form) => [...form.querySelectorAll('.members input:checked')].map((box) => box.value);

  // One row per item; "Edit" turns the row into a form.
  const rows = items.map((item) => {
    const row = el('li', { className: 'item' });
    row.dataset.id = String(item.EventID);
    const show = () => row.replaceChildren(
      el('span', { className: 'title' }, String(item.EventName ?? '')),
      el('span', { className: 'date' }, String(item.StartDate ?? '')),
      item.details ? el('span', { className: 'details' }, String(item.details)) : null,
      el('span', { className: 'who' }, (item.UsersArray || []).join(', ')),
      el('button', { type: 'button', className: 'edit', onclick: edit }, 'Edit'),
      el('button', { type: 'button', className: 'delete', onclick: remove }, 'Delete'));
    function edit() {
      const title = el('input', { name: 'title', value: String(item.EventName ?? ''), required: true });
      const date = el('input', { name: 'date', type: 'date', value: toInputDate(String(item.StartDate ?? '')) });
      const details = el('input', { name: 'details', value: String(item.details ?? ''), placeholder: 'Details' });
      const shown = el('input', { type: 'checkbox', name: 'display', checked: Number(item.DisplayFlag) === 1 });
      const was = (item.UsersArray || []).map((n) => String(n).toLowerCase());
      const form = el('form', { className: 'item-edit' }, title, date, details,
        el('label', {}, shown, 'On the calendar'), memberBoxes((n) => was.includes(n.toLowerCase())),
        el('button', { type: 'submit' }, 'Save'), el('button', { type: 'button', onclick: show }, 'Cancel'));
      form.addEventListener('submit', async (event) => {
        event.preventDefault();
        const values = itemValues({ title: title.value.trim(), date: toServiceDate(date.value), details: details.value,
                                    members: checkedIn(form), display: shown.checked }, chosen, item);
        const id = await attempt(status, 'Saving the item', () => call('saveListEvent', values, -1));
        if (id !== undefined) reload();
      });
      row.replaceChildren(form);
      title.focus();
    }
    async function remove() {
      const gone = await attempt(status, 'Deleting the item', () => call('deleteListEntry', String(item.EventID)));
      if (gone !== undefined) reload();
    }
    show();
    return row;
  });

  // Adding an item.
  const title = el('input', { name: 'title', placeholder: 'New item', required: true });
  const date = el('input', { name: 'date', type: 'date', value: toInputDate(todayText()) });
  const details = el('input', { name: 'details', placeholder: 'Details' });
  const shown = el('input', { type: 'checkbox', name: 'display' });
  const addForm = el('form', { className: 'item-add', id: 'add-item-form' }, title, date, details,
    el('label', {}, shown, 'On the calendar'), memberBoxes(() => true), el('button', { type: 'submit' }, 'Add'));
  addForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const text = title.value.trim();
    if (!text) return;
    const values = itemValues({ title: text, date: toServiceDate(date.value), details: details.value,
                                members: checkedIn(addForm), display: shown.checked }, chosen);
    const id = await attempt(status, 'Adding the item', () => call('saveListEvent', values, -1));
    if (id !== undefined) reload();
  });

  const dropList = el('button', { type: 'button', className: 'delete', id: 'delete-list' }, 'Delete this list');
  dropList.addEventListener('click', async () => {
    if (!window.confirm('Delete the list "' + chosen + '" and all its items?')) return;
    const arrays = items.map((item) => itemValues({ title: String(item.EventName ?? '') }, chosen, item));
    const done = await attempt(status, 'Deleting the list', () => call('deleteListEventArr', arrays, chosen, entry.key),
      (answer) => answer === 1);
    if (done !== undefined) go('');
  });

  body.append(
    el('h2', {}, chosen, entry.key ? el('span', { className: 'key' }, entry.key) : null),
    rows.length ? el('ul', { className: 'items', id: 'items' }, rows) : el('p', { className: 'hint', id: 'items' }, 'No items yet.'),
    addForm, dropList);
}
