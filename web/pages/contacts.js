// Each member's address book and contact groups, and the import of a contact file the member picks.
// Route: #/contacts[/<member>[/<first letters>]]; without a member, the one chosen in the navigation
// bar, else the first. The book is listed by the first letters of the contacts' keys (last name first,
// then first name, phone and e-mail, as the service joins them); without letters in the route, the
// first letter that has contacts ("a" for an empty book). A change opens the letter of what it saved.
import { currentMember, el, familyMembers, field, statusLine, useStyleSheet } from '../ui.js';
import { request } from '../xmlrpc.js';
import { BOOK, attempt, useStyles } from './household.js';

const call = (method, ...args) => request(BOOK, method, ...args);
const SUCCESS = 'Success';
const LETTERS = 'abcdefghijklmnopqrstuvwxyz'.split('');
// The upload route refuses larger files; checking first spares the member a long wait for a refusal.
const MAX_UPLOAD_BYTES = 5 * 1024 * 1024;

// The values of a new contact by position, as the address book's save reads them: first name, last
// name, birthday, e-mail, home address (2 lines, city, state, zip), mobile, phone, fax, company, work
// address (2 lines, city, state, zip), work phone, work fax.
export function contactValues({ first = '', last = '', email = '', phone = '', mobile = '', company = '' }) {
  const values = new Array(20).fill('');
  values[0] = first;
  values[1] = last;
  values[3] = email;
  values[9] = mobile;
  values[10] = phone;
  values[12] = company;
  return values;
}

// The service lower-cases 'A'..'Z' only when it compares keys; the page does the same.
const lowerAscii = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

// The letter a key is listed under: its first character, lower-cased as the service compares.
export function initialOf(key) {
  const first = Array.from(String(key ?? ''))[0];
  return first === undefined ? '' : lowerAscii(first);
}

// The key the service stores a saved contact under: last name, first name, phone and e-mail joined.
export const keyOfValues = ({ first = '', last = '', email = '', phone = '' }) => last + first + phone + email;

// "1 contact", "3 contacts".
const contactsText = (n) => n + (n === 1 ? ' contact' : ' contacts');

// The contacts of the member's book as [first name, last name] pairs, in key order; null when the
// book cannot be read.
async function allNames(member) {
  const answer = await call('getAllContactNames', [member]).catch(() => false);
  return Array.isArray(answer) ? answer.map(([first, last]) => [String(first ?? ''), String(last ?? '')]) : null;
}

// The pairs of after that are not in before (each pair counted as often as it appears).
function added(before, after) {
  const seen = new Map();
  for (const [first, last] of before) seen.set(first + '\u0000' + last, (seen.get(first + '\u0000' + last) || 0) + 1);
  return after.filter(([first, last]) => {
    const id = first + '\u0000' + last;
    const left = seen.get(id) || 0;
    if (left > 0) { seen.set(id, left - 1); return false; }
    return true;
  });
}

// Asks in place before a change that cannot be undone: the controls of `holder` give way to the
// question with "Yes, delete" and "Keep" (focused; Escape keeps too) until one is chosen.
function confirmStep(holder, question, onYes) {
  const before = [...holder.childNodes];
  const opener = document.activeElement;
  const yes = el('button', { type: 'button', className: 'delete' }, 'Yes, delete');
  const keep = el('button', { type: 'button' }, 'Keep');
  const box = el('span', { className: 'confirm', role: 'group', 'aria-label': question },
    el('span', { className: 'question' }, question), ' ', yes, ' ', keep);
  const restore = () => {
    holder.replaceChildren(...before);
    if (opener instanceof HTMLElement && holder.contains(opener)) opener.focus();
  };
  keep.addEventListener('click', restore);
  box.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') { event.preventDefault(); restore(); }
  });
  yes.addEventListener('click', async () => {
    yes.disabled = true;
    keep.disabled = true;
    if (!(await onYes())) restore();
  });
  holder.replaceChildren(box);
  keep.focus();
}

// Sends the picked file's bytes to the upload route; answers the stored file's path on the server.
async function upload(file) {
  if (file.size > MAX_UPLOAD_BYTES) throw new Error('the file is larger than 5 MiB');
  const reply = await fetch('/app/upload', { method: 'POST', body: file,
                                             headers: { 'Content-Type': 'application/octet-stream' } });
  const text = await reply.text();
  if (!reply.ok) throw new Error(text.trim() || 'the upload was refused (' + reply.status + ')');
  return text.trim();
}

export async function render(root, args) {
  useStyles();
  useStyleSheet('contacts-css', '/app/pages/contacts.css');
  const names = (await familyMembers()).map((m) => m.name);
  const chosen = args[0] || currentMember();
  const member = names.includes(chosen) ? chosen : names[0];
  const status = statusLine();
  root.append(el('h1', {}, 'Contacts'), status);
  if (!member) {
    root.append(el('p', { className: 'hint' }, 'Set up the family first.'));
    return;
  }
  const route = (who, letters) => '#/contacts/' + encodeURIComponent(who) + (letters ? '/' + encodeURIComponent(letters) : '');
  const reload = () => window.dispatchEvent(new HashChangeEvent('hashchange'));
  // Opens the letter of what a change saved (the page as it is when that letter is shown already).
  const open = (letter) => {
    if (letter && location.hash !== route(member, letter)) location.hash = route(member, letter);
    else reload();
  };

  // Which letters have contacts: from the names of the whole book, as its keys begin.
  const everyone = await allNames(member);
  const initials = new Set((everyone || []).map(([first, last]) => initialOf(last + first)).filter(Boolean));
  const start = lowerAscii(args[1] || LETTERS.find((letter) => initials.has(letter)) || [...initials].sort()[0] || 'a');

  const [listing, groupNames] = await Promise.all([call('getContactList', member, start), call('getGroupNames', member)]);
  const [keys, contacts] = Array.isArray(listing) ? listing : [[], {}];
  const groups = Array.isArray(groupNames) ? groupNames.map(String) : [];

  const tabs = el('nav', { className: 'tabs members-tabs', 'aria-label': 'Members' }, names.map((name) =>
    el('a', { href: route(name), className: name === member ? 'chosen' : '',
              'aria-current': name === member ? 'page' : null }, name)));
  // Letters a to z, and any other first character a key begins with (a digit, an accented letter).
  const tabLetters = [...LETTERS, ...[...initials].filter((c) => !LETTERS.includes(c)).sort()];
  if (!tabLetters.includes(start)) tabLetters.push(start);
  const letters = el('nav', { className: 'tabs letters', 'aria-label': 'Contacts by letter' }, tabLetters.map((letter) =>
    el('a', { href: route(member, letter),
              className: [letter === start ? 'chosen' : '', initials.has(letter) ? '' : 'empty'].join(' ').trim(),
              'aria-current': letter === start ? 'true' : null,
              title: initials.has(letter) ? null : 'No contacts under ' + letter.toUpperCase() }, letter.toUpperCase())));

  // The contacts under the letters.
  const groupChoice = (key) => {
    if (!groups.length) return null;
    const select = el('select', { className: 'to-group', 'aria-label': 'Add ' + nameOf(key) + ' to a group' },
      el('option', { value: '' }, 'Add to group…'),
      groups.map((g) => el('option', { value: g }, g)));
    select.addEventListener('change', async () => {
      if (!select.value) return;
      const done = await attempt(status, 'Adding to the group', () => call('addToGroup', member, select.value, [key]),
        (answer) => answer === SUCCESS);
      if (done !== undefined) reload();
    });
    return select;
  };
  // A contact's name as the family reads it: "Smith, John", "John" for a first name alone.
  function nameOf(key) {
    const c = contacts[key] || {};
    const parts = [c.LName, c.FName].filter((part) => part && part !== 'NoLastName' && part !== 'NoFirstName');
    return parts.join(', ') || key;
  }
  const rows = keys.map((key) => {
    const c = contacts[key] || {};
    const name = nameOf(key);
    const remove = el('button', { type: 'button', className: 'delete', 'aria-label': 'Delete ' + name }, 'Delete');
    const actions = el('div', { className: 'row-actions' }, groupChoice(key), remove);
    remove.addEventListener('click', () => confirmStep(actions, 'Delete ' + name + '?', async () => {
      const done = await attempt(status, 'Deleting the contact', () => call('deleteContact', member, key),
        (answer) => answer === SUCCESS);
      if (done === undefined) return false;
      status.later('Deleted ' + name + '.');
      reload();
      return true;
    }));
    return el('tr', { className: 'contact' },
      el('td', { className: 'name' }, name),
      el('td', { className: 'email' }, c.Email || ''),
      el('td', { className: 'phone' }, [c.Phone, c.Mobile].filter(Boolean).join(' / ')),
      el('td', { className: 'company' }, c.Comp || ''),
      el('td', { className: 'actions-cell' }, actions));
  });
  const table = rows.length
    ? el('table', { className: 'contacts', id: 'contacts' },
      el('caption', { className: 'visually-hidden' }, 'Contacts under ' + start.toUpperCase()),
      el('thead', {}, el('tr', {}, ['Name', 'E-mail', 'Phone', 'Company'].map((h) => el('th', { scope: 'col' }, h)),
        el('th', { scope: 'col' }, el('span', { className: 'visually-hidden' }, 'Actions')))),
      el('tbody', {}, rows))
    : el('p', { className: 'hint', id: 'contacts' },
      everyone && everyone.length ? 'No contacts under "' + start.toUpperCase() + '".' : 'No contacts yet.');

  // A new contact.
  const input = (name, type = 'text', autocomplete = 'off') => el('input', { name, type, autocomplete });
  const inputs = { first: input('first', 'text', 'given-name'), last: input('last', 'text', 'family-name'),
                   email: input('email', 'email', 'email'), phone: input('phone', 'tel', 'tel'),
                   mobile: input('mobile', 'tel', 'tel'), company: input('company', 'text', 'organization') };
  const labels = { first: 'First name', last: 'Last name', email: 'E-mail', phone: 'Phone', mobile: 'Mobile',
                   company: 'Company' };
  const addForm = el('form', { className: 'contact-add', id: 'add-contact-form', 'aria-label': 'New contact' },
    Object.entries(inputs).map(([k, control]) => field(labels[k], control)),
    el('button', { type: 'submit' }, 'Add contact'));
  addForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const values = Object.fromEntries(Object.entries(inputs).map(([k, control]) => [k, control.value.trim()]));
    if (!values.first && !values.last) { status.show('A contact needs a name.', true); return; }
    const done = await attempt(status, 'Saving the contact', () => call('saveContact', [member], contactValues(values)),
      (answer) => answer === SUCCESS);
    if (done === undefined) return;
    const initial = initialOf(keyOfValues(values));
    status.later('Saved ' + ([values.last, values.first].filter(Boolean).join(', ')) + ' under ' + initial.toUpperCase() + '.');
    open(initial);
  });

  // Importing a contact file: by its header row when it names the columns, else the fixed layout of an
  // address-book export. What was imported is told by counting the book before and after.
  const file = el('input', { type: 'file', id: 'import-file', accept: '.csv,text/csv,text/plain',
                             'aria-describedby': 'import-hint' });
  file.addEventListener('change', async () => {
    const picked = file.files[0];
    if (!picked) return;
    status.show('Importing ' + picked.name + '…');
    const before = await allNames(member);
    const path = await attempt(status, 'Sending the file', () => upload(picked));
    if (path === undefined) { file.value = ''; return; }
    const done = await attempt(status, 'Importing the file', () => call('uploadAddressToDB', member, path),
      (answer) => answer === SUCCESS);
    file.value = '';
    const after = await allNames(member);
    const fresh = before && after ? added(before, after) : null;
    const where = fresh && fresh.length ? initialOf(fresh[0][1] + fresh[0][0]) : '';
    if (done === undefined) {
      const count = fresh === null ? 'an unknown number of contacts' : fresh.length ? contactsText(fresh.length) : 'no contacts';
      status.show('The import of ' + picked.name + ' stopped at a row it could not read; ' + count +
        ' before it ' + (fresh && fresh.length === 1 ? 'was' : 'were') + ' added' +
        (where ? ' (the first under ' + where.toUpperCase() + ')' : '') +
        '. A file without a header row needs the 33 columns of an address-book export.', true);
      return;
    }
    if (fresh === null) status.later('Imported ' + picked.name + '.');
    else if (fresh.length === 0) status.later('Imported ' + picked.name + ': no new contacts (the book had them all already, or the file held none).');
    else status.later('Imported ' + picked.name + ': ' + contactsText(fresh.length) + '.');
    open(where);
  });
  const importer = el('div', { className: 'import' },
    el('label', { htmlFor: 'import-file' }, 'Import a contact file (CSV)'), ' ', file,
    el('small', { className: 'hint', id: 'import-hint' },
      'A first row that names the columns (First Name, Last Name, E-mail, Phone, Mobile, Company, Address, ' +
      'City, State, Zip, …) is read by those names; a file without one needs the 33 columns of an ' +
      'address-book export.'));

  // Groups, each with its members.
  const groupList = el('ul', { className: 'groups', id: 'groups' });
  for (const group of groups) groupList.append(await groupItem(group));
  const groupName = el('input', { name: 'group', required: true, autocomplete: 'off' });
  const groupForm = el('form', { className: 'inline', id: 'add-group-form', 'aria-label': 'New group' },
    field('New group', groupName), el('button', { type: 'submit' }, 'Add group'));
  groupForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = groupName.value.trim();
    if (!name) return;
    if (groups.includes(name)) { status.show('There is a group "' + name + '" already.', true); return; }
    const done = await attempt(status, 'Adding the group', () => call('addGroup', member, name), (a) => a === SUCCESS);
    if (done !== undefined) reload();
  });

  async function groupItem(group) {
    const answer = await call('getMembers', member, group).catch(() => false);
    const people = Array.isArray(answer) ? answer : [];
    const memberRows = people.map(([key, nameForm]) => {
      const out = el('button', { type: 'button', className: 'small', title: 'Take out of the group',
                                 'aria-label': 'Take ' + nameForm + ' out of ' + group }, '×');
      out.addEventListener('click', async () => {
        const rest = people.map(([k]) => k).filter((k) => k !== key);
        const done = await attempt(status, 'Changing the group', () => call('addMembers', member, group, rest),
          (a) => a === SUCCESS);
        if (done !== undefined) reload();
      });
      return el('li', {}, String(nameForm), out);
    });
    const rename = el('button', { type: 'button', className: 'small' }, 'Rename');
    rename.addEventListener('click', async () => {
      const to = (window.prompt('New name of the group "' + group + '"', group) || '').trim();
      if (!to || to === group) return;
      const done = await attempt(status, 'Renaming the group', () => call('renameGroup', member, group, to),
        (a) => a === SUCCESS);
      if (done !== undefined) reload();
    });
    const drop = el('button', { type: 'button', className: 'small delete', 'aria-label': 'Delete the group ' + group }, 'Delete');
    const controls = el('span', { className: 'group-controls' }, rename, drop);
    drop.addEventListener('click', () => confirmStep(controls, 'Delete the group ' + group + '?', async () => {
      const done = await attempt(status, 'Deleting the group', () => call('deleteGroup', member, group),
        (a) => a === SUCCESS);
      if (done === undefined) return false;
      reload();
      return true;
    }));
    return el('li', { className: 'group' }, el('strong', {}, group), ' ', controls,
      memberRows.length ? el('ul', {}, memberRows) : el('span', { className: 'hint' }, ' (nobody yet)'));
  }

  const book = el('section', { className: 'book' }, letters, table);

  root.append(tabs,
    el('div', { className: 'contacts-layout' },
      el('section', { className: 'book-side' }, book, addForm, importer),
      el('aside', { className: 'groups-side' }, el('h2', {}, 'Groups'), groupList, groupForm)));
  if (!Array.isArray(listing)) status.show('The address book of ' + member + ' could not be read.', true);

  // Another member chosen in the navigation bar opens that member's book.
  const follow = (event) => {
    if (event.detail && names.includes(event.detail)) location.hash = route(event.detail);
  };
  window.addEventListener('memberchange', follow);
  return () => window.removeEventListener('memberchange', follow);
}
