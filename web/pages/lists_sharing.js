// The short key and the sharing of one family list, under its items on the Lists page: changing the
// short key, publishing the list under a publisher name, subscribing to a published list (a copy held
// as "Subscribed:" + its name, as a list taken over from a publisher is held), and turning a
// subscribed list into the family's own.
import { currentMember, el, field, shownText } from '../ui.js';
import { request } from '../xmlrpc.js';
import { CALENDAR, attempt } from './household.js';
import { isTicked, itemValues, setTicked } from './lists_items.js';

const call = (method, ...args) => request(CALENDAR, method, ...args);

export const SUBSCRIBED = 'Subscribed:';

// The definition's field map of the list, or null for a list that has items but no definition.
export async function listDefinition(name) {
  const answer = await call('getListEventcate', name);
  return answer && typeof answer === 'object' && !Array.isArray(answer) ? answer : null;
}

// The section for the list `name` with definition `def` (a field map). `lists` are the page's lists
// ({name, key}), items() the list's items as now drawn; go(name) opens a list, reload() draws the page
// again.
export function sharingSection({ name, def, lists, items, status, go, reload }) {
  const publisher = shownText(def.publisher);
  const coPublisher = shownText(def.coPublisher);
  const published = shownText(def.isShared) === 'Yes';
  const subscribed = name.startsWith(SUBSCRIBED);
  const parts = [el('h3', {}, 'Short key and sharing')];

  // The short key.
  const key = el('input', { name: 'newkey', id: 'list-new-key', value: shownText(def.listShortName), size: 8,
                            autocomplete: 'off' });
  const keyForm = el('form', { className: 'list-setting', id: 'short-key-form', 'aria-label': 'Short key' },
    field('Short key', key, 'Opens the list from the key box; empty for none.'),
    el('button', { type: 'submit' }, 'Change short key'));
  keyForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const wanted = key.value.trim();
    const answer = await attempt(status, 'Changing the short key', () => call('changeListShortKey', name, wanted));
    if (answer === undefined) return;
    if (answer === 'exist') {
      status.show(`The short key "${wanted}" is taken by another list.`, true);
      key.focus();
      return;
    }
    status.later(wanted ? `The short key of ${name} is now "${wanted}".` : `${name} has no short key now.`);
    reload();
  });
  parts.push(keyForm);

  // Publishing.
  const who = el('input', { name: 'publisher', id: 'list-publisher', value: publisher || currentMember() || '',
                            autocomplete: 'off', required: true });
  const also = el('input', { name: 'copublisher', id: 'list-copublisher', value: coPublisher, autocomplete: 'off' });
  const publishForm = el('form', { className: 'list-setting', id: 'publish-form', 'aria-label': 'Publish' },
    el('p', { className: 'share-state', id: 'share-state' }, published
      ? `Published by ${publisher || 'nobody named'}${coPublisher ? ' and ' + coPublisher : ''}.`
      : 'Not published.'),
    field('Publisher name', who), field('Co-publisher', also),
    el('button', { type: 'submit' }, published ? 'Publish again' : 'Publish'));
  publishForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const by = who.value.trim();
    if (!by) return;
    // The service answers nothing either way; the definition read afterwards tells.
    if (await attempt(status, 'Publishing', () => call('savePublisherName', by, name, also.value.trim()),
      () => true) === undefined) return;
    const now = await attempt(status, 'Reading the list', () => listDefinition(name), (d) => d !== null);
    if (now === undefined) return;
    if (shownText(now.isShared) !== 'Yes') {
      status.show('Publishing did not succeed.', true);
      return;
    }
    status.later(`${name} is published by ${by}.`);
    reload();
  });
  parts.push(publishForm);

  // Subscribing to a published list: a copy of its items (off the calendar, unticked) under
  // "Subscribed:" + its name, with the publisher's names.
  if (published && !subscribed) {
    const copyName = SUBSCRIBED + name;
    const subscribe = el('button', { type: 'button', id: 'subscribe-list' }, 'Subscribe to this list');
    subscribe.addEventListener('click', async () => {
      const free = await attempt(status, 'Checking the name', () => call('isListNameValid', copyName));
      if (free === undefined) return;
      if (free !== 'true' || lists.some((l) => l.name === copyName)) {
        status.show(`You are subscribed to ${name} already: see "${copyName}".`, true);
        return;
      }
      const copies = items().map((item) => {
        const values = itemValues({ title: shownText(item.EventName), display: false }, copyName, item);
        values[4] = '0';
        return values;
      });
      const definition = [copyName, '', shownText(def.Keywords), shownText(def.listNotes), 'Subscribed',
        publisher, coPublisher, 'No', 'No'];
      const ids = await attempt(status, 'Subscribing', () => call('saveListEventArr', copies, definition),
        (answer) => Array.isArray(answer) && answer.length === copies.length && answer.every(Boolean));
      if (ids === undefined) return;
      status.later(`Subscribed to ${name}.`);
      go(copyName);
    });
    parts.push(el('div', { className: 'list-setting' }, subscribe));
  }

  // A subscribed list made the family's own: a private list under a new name, the same items.
  if (subscribed) {
    const from = name.slice(SUBSCRIBED.length);
    const own = el('input', { name: 'ownname', id: 'list-own-name', value: from, autocomplete: 'off', required: true });
    const ownForm = el('form', { className: 'list-setting', id: 'privatize-form', 'aria-label': 'Make it our own' },
      field('Name of our own list', own),
      el('button', { type: 'submit' }, 'Make it our own list'));
    ownForm.addEventListener('submit', async (event) => {
      event.preventDefault();
      const newName = own.value.trim();
      if (!newName) return;
      const answer = await attempt(status, 'Making the list our own', () => call('privatize', newName, from),
        (a) => a === 'true' || a === 'exist');
      if (answer === undefined) return;
      if (answer === 'exist') {
        status.show(`A list named "${newName}" exists already.`, true);
        own.focus();
        return;
      }
      // The items keep the subscribed list's name in their own record: saved again under the new one
      // (a save clears the completion map, so a tick is put back).
      for (const item of items()) {
        const values = itemValues({ title: shownText(item.EventName) }, newName, item);
        if (await attempt(status, 'Moving the items', () => call('saveListEvent', values, -1)) === undefined) return;
        if (isTicked(item)) {
          if (await attempt(status, 'Ticking', () => setTicked(item, true)) === undefined) return;
        }
      }
      status.later(`${newName} is our own list now.`);
      go(newName);
    });
    parts.push(ownForm);
  }
  return el('section', { className: 'list-settings', 'aria-label': 'Short key and sharing' }, parts);
}
