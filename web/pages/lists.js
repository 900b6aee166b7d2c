// The family lists: every list with its short key, the items of the chosen list, adding (one box and
// Enter), ticking, changing and deleting items, clearing the ticked ones, deleting lists, opening a
// list by its short key, and the list's short key and sharing (lists_sharing.js).
// Route: #/lists[/<list name>].
//
// A deletion asks first, in the page: the row (or the list) shows what will go with a button that
// deletes and one that keeps it, and nothing is sent before the first is pressed.
//
// A change to the items draws the items again in place (the add box keeps the focus and what the
// family is typing); a change to the list itself draws the whole page again.
import { isoDay, parseDay, serviceDate, today } from '../dates.js';
import { el, familyMembers, field, shownText, statusLine, useStyleSheet } from '../ui.js';
import { request } from '../xmlrpc.js';
import { CALENDAR, attempt, confirmStep, useStyles } from './household.js';
import { isTicked, itemValues, setTicked, splitQuantity } from './lists_items.js';
import { listDefinition, sharingSection } from './lists_sharing.js';

export { itemValues, splitQuantity };

const call = (method, ...args) => request(CALENDAR, method, ...args);

// The service's answer for "no short key" (empty key, no key map, or a key mapped to no list).
const NO_KEY = 'NOKEY';

// A list definition array: name, short key, keywords, notes, type, publisher, co-publisher, shared,
// publisher flag.
function definition(name, shortKey, notes) {
  return [name, shortKey, '', notes, 'Private', '', '', 'No', 'No'];
}

// "2026-12-15" (a date input's value) <-> the service's month/day/year text; '' for no day.
const inputDay = (serviceText) => {
  const day = parseDay(shownText(serviceText));
  return day ? isoDay(day) : '';
};
const serviceDay = (inputValue) => {
  const day = parseDay(inputValue);
  return day ? serviceDate(day) : '';
};

// Every list: those with a definition (and maybe a short key), then lists that have items but no
// definition (the set-up pages make such lists, e.g. the birthdays).
async function listNamesAndKeys() {
  const [defined, ordered] = await Promise.all([call('getListEventArrKeys'), call('getListKeys').catch(() => [])]);
  const lists = [];
  if (Array.isArray(defined) && defined.length >= 2 && Array.isArray(defined[0])) {
    const [names, keys] = defined;
    names.forEach((name, i) => lists.push({ name: String(name), key: shownText(keys?.[i]) }));
  }
  for (const name of Array.isArray(ordered) ? ordered.map(String) : []) {
    if (!lists.some((l) => l.name === name)) lists.push({ name, key: '' });
  }
  return lists;
}

async function listItems(name) {
  const answer = await call('getListEntry', name);
  return Array.isArray(answer) ? answer : [];
}

// The inputs of an item form (adding, or changing `item`), with read() answering what itemValues
// takes: the title, the day in the service's form, details, the members ticked and the display flag.
// `title` is the title's box, `more` the other fields, clear() empties what a new item types anew.
function itemInputs(names, item, formId) {
  const id = (part) => `${formId}-${part}`;
  const title = el('input', { name: 'title', id: id('title'), value: shownText(item?.EventName), required: true,
                              autocomplete: 'off', enterKeyHint: item ? 'done' : 'enter' });
  const date = el('input', { name: 'date', id: id('date'), type: 'date',
                             value: item ? inputDay(item.StartDate) : isoDay(today()) });
  const details = el('input', { name: 'details', id: id('details'), value: shownText(item?.details),
                                autocomplete: 'off' });
  const shown = el('input', { type: 'checkbox', name: 'display', id: id('display'),
                              checked: item ? Number(item.DisplayFlag) === 1 : false });
  const was = item ? (Array.isArray(item.UsersArray) ? item.UsersArray : []).map((n) => String(n).toLowerCase()) : null;
  const boxes = names.map((name) => el('input', { type: 'checkbox', value: name,
                                                   checked: was ? was.includes(name.toLowerCase()) : true }));
  const more = [
    field('Date', date), field('Details', details),
    el('div', { className: 'item-flags' },
      el('label', { className: 'check' }, shown, 'On the calendar'),
      names.length ? el('fieldset', { className: 'days members' }, el('legend', {}, 'For'),
        boxes.map((box) => el('label', { className: 'check' }, box, box.value))) : null),
  ];
  const read = () => ({
    title: title.value.trim(), date: serviceDay(date.value), details: details.value.trim(),
    members: boxes.filter((box) => box.checked).map((box) => box.value), display: shown.checked,
  });
  const clear = () => {
    title.value = '';
    details.value = '';
  };
  return { title, more, read, clear };
}

// An item's title with the quantity in front set apart (the title is kept whole, "2 milk").
function titleText(title) {
  const { quantity, name } = splitQuantity(title);
  return quantity ? [el('span', { className: 'qty' }, quantity), ' ', name] : [name];
}

export async function render(root, args) {
  useStyles();
  useStyleSheet('lists-css', '/app/pages/lists.css');
  const chosen = args[0] || '';
  const status = statusLine();
  const [lists, names] = await Promise.all([listNamesAndKeys(), familyMembers().then((members) => members.map((m) => m.name))]);
  const go = (name) => { location.hash = name ? '#/lists/' + encodeURIComponent(name) : '#/lists'; };
  const reload = () => window.dispatchEvent(new HashChangeEvent('hashchange'));

  // Opening a list by its short key.
  const keyInput = el('input', { name: 'shortkey', placeholder: 'Short key', size: 8, autocomplete: 'off',
                                 'aria-label': 'Short key of a list' });
  const keyForm = el('form', { className: 'inline', id: 'list-key-form' }, keyInput, el('button', { type: 'submit' }, 'Open'));
  keyForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const key = keyInput.value.trim();
    const name = await attempt(status, 'Looking up the short key', () => call('checkListKey', key));
    if (name === undefined) return;
    if (name === NO_KEY) status.show('No list has the short key "' + key + '".', true);
    else go(String(name));
  });

  // The lists, each a link with its short key.
  const nav = el('ul', { className: 'list-names' }, lists.map(({ name, key }) =>
    el('li', { className: name === chosen ? 'chosen' : '' },
      el('a', { href: '#/lists/' + encodeURIComponent(name), 'aria-current': name === chosen ? 'page' : null }, name),
      key ? el('span', { className: 'key' }, key) : null)));

  // A new list.
  const newName = el('input', { name: 'listname', placeholder: 'New list', required: true, autocomplete: 'off',
                                'aria-label': 'Name of a new list' });
  const newKey = el('input', { name: 'listkey', placeholder: 'Short key', size: 8, autocomplete: 'off',
                               'aria-label': 'Short key of the new list' });
  const newForm = el('form', { className: 'inline', id: 'new-list-form' }, newName, newKey,
    el('button', { type: 'submit' }, 'Add list'));
  newForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = newName.value.trim();
    const key = newKey.value.trim();
    if (!name) return;
    const free = await attempt(status, 'Checking the name', () => call('isListNameValid', name));
    if (free === undefined) return;
    if (free !== 'true' || lists.some((l) => l.name === name)) {
      status.show('A list named "' + name + '" exists already.', true);
      return;
    }
    if (key && lists.some((l) => l.key === key)) { status.show('The short key "' + key + '" is taken.', true); return; }
    const saved = await attempt(status, 'Saving the list', () => call('saveListEventArr', [], definition(name, key, '')));
    if (saved !== undefined) go(name);
  });

  root.append(el('h1', {}, 'Lists'), status,
    el('div', { className: 'lists-layout' },
      el('aside', { className: 'lists-side', 'aria-label': 'All lists' }, keyForm, nav, newForm),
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
  const [found, def] = await Promise.all([listItems(chosen), listDefinition(chosen)]);
  let items = found;
  const itemsArea = el('div', { className: 'items-area' });
  const clearArea = el('div', { className: 'clear-ticked' });

  // The items drawn again from the service; focus names what gets the focus afterwards ({id, part}
  // with part 'tick', 'edit' or 'delete'; 'add' for the add box).
  async function refresh(focus) {
    const fresh = await attempt(status, 'Reading the list', () => listItems(chosen));
    if (fresh !== undefined) items = fresh;
    drawItems(focus);
  }

  function drawItems(focus) {
    const rows = items.map((item, index) => itemRow(item, index));
    itemsArea.replaceChildren(rows.length ? el('ul', { className: 'items', id: 'items' }, rows)
      : el('p', { className: 'hint', id: 'items' }, 'No items yet.'));
    drawClear();
    if (focus?.part === 'add') adding.title.focus();
    else if (focus) itemsArea.querySelector(`li.item[data-id="${CSS.escape(String(focus.id))}"] .${focus.part}`)?.focus();
  }

  // One row per item: a tick box labelled with the title, then "Edit" turns the row into a form and
  // "Delete" into a question.
  function itemRow(item, index) {
    const ticked = isTicked(item);
    const row = el('li', { className: ticked ? 'item ticked' : 'item' });
    row.dataset.id = String(item.EventID);
    const label = shownText(item.EventName);
    const details = shownText(item.details);
    const who = (Array.isArray(item.UsersArray) ? item.UsersArray : []).map(String).join(', ');
    const show = (focusOn) => {
      const tick = el('input', { type: 'checkbox', className: 'tick', checked: ticked });
      tick.addEventListener('change', async () => {
        tick.disabled = true;
        const done = await attempt(status, tick.checked ? 'Ticking' : 'Taking the tick off',
          () => setTicked(item, tick.checked));
        if (done !== undefined) status.show(`"${label}" ${tick.checked ? 'is ticked' : 'is not ticked'}.`);
        await refresh({ id: item.EventID, part: 'tick' });
      });
      const editButton = el('button', { type: 'button', className: 'edit small', onclick: edit,
                                        'aria-label': `Edit ${label}` }, 'Edit');
      const deleteButton = el('button', { type: 'button', className: 'delete small', onclick: askDelete,
                                          'aria-label': `Delete ${label}` }, 'Delete');
      // replaceChildren would write a left-out part (null) as the text "null": only the parts there are.
      const parts = [
        el('label', { className: 'tick-label' }, tick, el('span', { className: 'title' }, titleText(label))),
        el('span', { className: 'date' }, shownText(item.StartDate)),
        details ? el('span', { className: 'details' }, details) : null,
        who ? el('span', { className: 'who' }, who) : null,
        el('span', { className: 'item-actions' }, editButton, deleteButton)];
      row.replaceChildren(...parts.filter(Boolean));
      if (focusOn === 'edit') editButton.focus();
      if (focusOn === 'delete') deleteButton.focus();
    };
    function edit() {
      const inputs = itemInputs(names, item, `item-${index}`);
      const form = el('form', { className: 'item-edit', 'aria-label': `Change ${label}` },
        el('div', { className: 'fields' }, field('Item', inputs.title), inputs.more),
        el('div', { className: 'actions' },
          el('button', { type: 'submit', className: 'primary' }, 'Save'),
          el('button', { type: 'button', onclick: () => show('edit') }, 'Cancel')));
      form.addEventListener('submit', async (event) => {
        event.preventDefault();
        const typed = inputs.read();
        if (!typed.title) return;
        const values = itemValues(typed, chosen, item);
        const id = await attempt(status, 'Saving the item', () => call('saveListEvent', values, -1));
        if (id === undefined) return;
        // A save starts the item's completion map afresh: a ticked item keeps its tick.
        if (ticked) await attempt(status, 'Keeping the tick', () => setTicked(item, true));
        await refresh({ id, part: 'edit' });
      });
      row.replaceChildren(form);
      inputs.title.focus();
    }
    function askDelete() {
      row.replaceChildren(confirmStep(`Delete "${label}" from ${chosen}?`, 'Delete', async () => {
        const gone = await attempt(status, 'Deleting the item', () => call('deleteListEntry', String(item.EventID)));
        if (gone === undefined) return false;
        status.show(`"${label}" is deleted.`);
        await refresh({ part: 'add' });
        return true;
      }, () => show('delete')));
    }
    show();
    return row;
  }

  // "Clear ticked": the ticked items deleted, after a question, one by one; a failure stops there.
  function drawClear() {
    const ticked = items.filter(isTicked);
    const button = el('button', { type: 'button', id: 'clear-ticked', disabled: ticked.length === 0 },
      ticked.length ? `Clear ticked (${ticked.length})` : 'Clear ticked');
    button.addEventListener('click', () => {
      const what = ticked.length === 1 ? 'the ticked item' : `the ${ticked.length} ticked items`;
      clearArea.replaceChildren(confirmStep(`Remove ${what} from ${chosen}?`, 'Clear ticked', async () => {
        for (const item of ticked) {
          const gone = await attempt(status, 'Clearing the ticked items',
            () => call('deleteListEntry', String(item.EventID)));
          if (gone === undefined) {
            await refresh();
            return false;
          }
        }
        status.show(ticked.length === 1 ? 'The ticked item is cleared.' : `${ticked.length} ticked items are cleared.`);
        await refresh({ part: 'add' });
        return true;
      }, () => {
        drawClear();
        clearArea.querySelector('#clear-ticked')?.focus();
      }));
    });
    clearArea.replaceChildren(button);
  }

  // Adding an item: one box and Enter. The box keeps the focus, and the items typed in a row are
  // saved in that order, one after another.
  const adding = itemInputs(names, null, 'add-item');
  adding.title.placeholder = 'e.g. 2 milk';
  const addForm = el('form', { className: 'item-add card', id: 'add-item-form', 'aria-label': 'Add an item' },
    el('div', { className: 'add-line' }, field('New item', adding.title),
      el('button', { type: 'submit', className: 'primary' }, 'Add')),
    el('details', { className: 'add-more' }, el('summary', {}, 'Date, details and who'),
      el('div', { className: 'fields' }, adding.more)));
  let saving = Promise.resolve();
  addForm.addEventListener('submit', (event) => {
    event.preventDefault();
    const typed = adding.read();
    adding.title.focus();
    if (!typed.title) return;
    adding.clear();
    saving = saving.then(async () => {
      const id = await attempt(status, 'Adding the item', () => call('saveListEvent', itemValues(typed, chosen), -1));
      if (id === undefined) {
        if (!adding.title.value) adding.title.value = typed.title;  // not lost: typed again on Enter
        return;
      }
      status.show(`"${typed.title}" is added.`);
      await refresh();
    });
  });

  const dropArea = el('div', { className: 'list-drop' });
  const dropList = el('button', { type: 'button', className: 'delete', id: 'delete-list' }, 'Delete this list');
  dropArea.append(dropList);
  dropList.addEventListener('click', () => {
    const what = items.length === 1 ? 'its item' : `all its ${items.length} items`;
    dropArea.replaceChildren(confirmStep(`Delete the list "${chosen}" and ${items.length ? what : 'its name'}?`,
      'Delete the list', async () => {
        const arrays = items.map((item) => itemValues({ title: shownText(item.EventName) }, chosen, item));
        const done = await attempt(status, 'Deleting the list',
          () => call('deleteListEventArr', arrays, chosen, entry.key), (answer) => answer === 1);
        if (done === undefined) return false;
        status.later(`The list "${chosen}" is deleted.`);
        go('');
        return true;
      }, () => {
        dropArea.replaceChildren(dropList);
        dropList.focus();
      }));
  });

  drawItems();
  // append would write a left-out part (null) as the text "null": only the parts there are.
  body.append(...[
    el('h2', {}, chosen, entry.key ? el('span', { className: 'key' }, entry.key) : null),
    addForm, itemsArea, clearArea,
    def ? sharingSection({ name: chosen, def, lists, items: () => items, status, go, reload }) : null,
    dropArea].filter(Boolean));
}
