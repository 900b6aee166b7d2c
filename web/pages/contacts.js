// Each member's address book and contact groups, and the import of a contact file the member picks.
// Route: #/contacts[/<member>[/<first letters>]]; without a member, the one chosen in the navigation
// bar, else the first. The book is listed by the first letters of the contacts' keys (last name first),
// "a" when none are given.
import { currentMember, el } from '../ui.js';
import { request } from '../xmlrpc.js';
import { BOOK, attempt, memberNames, statusLine, useStyles } from './household.js';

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
  const names = await memberNames();
  const chosen = args[0] || currentMember();
  const member = names.includes(chosen) ? chosen : names[0];
  const start = (args[1] || 'a').toLowerCase();
  const status = statusLine();
  root.append(el('h1', {}, 'Contacts'), status.node);
  if (!member) {
    root.append(el('p', { className: 'hint' }, 'Set up the family first.'));
    return;
  }
  const route = (who, letters = start) => '#/contacts/' + encodeURIComponent(who) + '/' + encodeURIComponent(letters);
  const reload = () => window.dispatchEvent(new HashChangeEvent('hashchange'));

  const [listing, groupNames] = await Promise.all([call('getContactList', member, start), call('getGroupNames', member)]);
  const [keys, contacts] = Array.isArray(listing) ? listing : [[], {}];
  const groups = Array.isArray(groupNames) ? groupNames.map(String) : [];

  const tabs = el('nav', { className: 'tabs members-tabs' }, names.map((name) =>
    el('a', { href: route(name, 'a'), className: name === member ? 'chosen' : '' }, name)));
  const letters = el('nav', { className: 'tabs letters' }, LETTERS.map((letter) =>
    el('a', { href: route(member, letter), className: letter === start ? 'chosen' : '' }, letter.toUpperCase())));

  // The contacts under the letters.
  const groupChoice = (key) => {
    if (!groups.length) return null;
    const select = el('select', { className: 'to-group' }, el('option', { value: '' }, 'Add to group…'),
      groups.map((g) => el('option', { value: g }, g)));
    select.addEventListener('change', async () => {
      if (!select.value) return;
      const done = await attempt(status, 'Adding to the group', () => call('addToGroup', member, select.value, [key]),
        (answer) => answer === SUCCESS);
      if (done !== undefined) reload();
    });
    return select;
  };
  const rows = keys.map((key) => {
    const c = contacts[key] || {};
    const name = [c.LName, c.FName].filter((part) => part && part !== 'NoLastName').join(', ');
    const remove = el('button', { type: 'button', className: 'delete' }, 'Delete');
    remove.addEventListener('click', async () => {
      const done = await attempt(status, 'Deleting the contact', () => call('deleteContact', member, key),
        (answer) => answer === SUCCESS);
      if (done !== undefined) reload();
    });
    return el('tr', { className: 'contact' },
      el('td', { className: 'name' }, name || key),
      el('td', {}, c.Email || ''),
      el('td', {}, [c.Phone, c.Mobile].filter(Boolean).join(' / ')),
      el('td', {}, c.Comp || ''),
      el('td', {}, groupChoice(key), remove));
  });
  const table = rows.length
    ? el('table', { className: 'contacts', id: 'contacts' },
      el('thead', {}, el('tr', {}, ['Name', 'E-mail', 'Phone', 'Company', ''].map((h) => el('th', {}, h)))),
      el('tbody', {}, rows))
    : el('p', { className: 'hint', id: 'contacts' }, 'No contacts under "' + start.toUpperCase() + '".');

  // A new contact.
  const field = (name, placeholder, type = 'text') => el('input', { name, placeholder, type });
  const inputs = { first: field('first', 'First name'), last: field('last', 'Last name'),
                   email: field('email', 'E-mail', 'email'), phone: field('phone', 'Phone', 'tel'),
                   mobile: field('mobile', 'Mobile', 'tel'), company: field('company', 'Company') };
  const addForm = el('form', { className: 'contact-add', id: 'add-contact-form' }, Object.values(inputs),
    el('button', { type: 'submit' }, 'Add contact'));
  addForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const values = Object.fromEntries(Object.entries(inputs).map(([k, input]) => [k, input.value.trim()]));
    if (!values.first && !values.last) { status.fail('A contact needs a name.'); return; }
    const done = await attempt(status, 'Saving the contact', () => call('saveContact', [member], contactValues(values)),
      (answer) => answer === SUCCESS);
    if (done === undefined) return;
    const initial = (values.last || 'NoLastName')[0].toLowerCase();
    if (location.hash === route(member, initial)) reload();
    else location.hash = route(member, initial);
  });

  // Importing a contact file (comma-separated, first row a header).
  const file = el('input', { type: 'file', id: 'import-file', accept: '.csv,text/csv,text/plain' });
  file.addEventListener('change', async () => {
    const picked = file.files[0];
    if (!picked) return;
    status.ok('Importing ' + picked.name + '…');
    const path = await attempt(status, 'Sending the file', () => upload(picked));
    if (path === undefined) return;
    const done = await attempt(status, 'Importing the file', () => call('uploadAddressToDB', member, path),
      (answer) => answer === SUCCESS);
    file.value = '';
    if (done === undefined) {
      status.fail('The import stopped at a row it could not read; the contacts before it were added.');
      return;
    }
    status.later('Imported ' + picked.name + '.');
    reload();
  });
  const importer = el('div', { className: 'import' }, el('label', { htmlFor: 'import-file' }, 'Import a contact file (CSV): '), file);

  // Groups, each with its members.
  const groupList = el('ul', { className: 'groups', id: 'groups' });
  for (const group of groups) groupList.append(await groupItem(group));
  const groupName = el('input', { name: 'group', placeholder: 'New group', required: true });
  const groupForm = el('form', { className: 'inline', id: 'add-group-form' }, groupName, el('button', { type: 'submit' }, 'Add group'));
  groupForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = groupName.value.trim();
    if (!name) return;
    if (groups.includes(name)) { status.fail('There is a group "' + name + '" already.'); return; }
    const done = await attempt(status, 'Adding the group', () => call('addGroup', member, name), (a) => a === SUCCESS);
    if (done !== undefined) reload();
  });

  async function groupItem(group) {
    const answer = await call('getMembers', member, group).catch(() => false);
    const people = Array.isArray(answer) ? answer : [];
    const memberRows = people.map(([key, nameForm]) => {
      const out = el('button', { type: 'button', className: 'small', title: 'Take out of the group' }, '×');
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
    const drop = el('button', { type: 'button', className: 'small delete' }, 'Delete');
    drop.addEventListener('click', async () => {
      const done = await attempt(status, 'Deleting the group', () => call('deleteGroup', member, group),
        (a) => a === SUCCESS);
      if (done !== undefined) reload();
    });
    return el('li', { className: 'group' }, el('strong', {}, group), ' ', rename, drop,
      memberRows.length ? el('ul', {}, memberRows) : el('span', { className: 'hint' }, ' (nobody yet)'));
  }

  const book = el('section', { className: 'book' }, letters, table);

  root.append(tabs,
    el('div', { className: 'contacts-layout' },
      el('section', { className: 'book-side' }, book, addForm, importer),
      el('aside', { className: 'groups-side' }, el('h2', {}, 'Groups'), groupList, groupForm)));
  if (!Array.isArray(listing)) status.fail('The address book of ' + member + ' could not be read.');

  // Another member chosen in the navigation bar opens that member's book.
  const follow = (event) => {
    if (event.detail && names.includes(event.detail)) location.hash = route(event.detail, 'a');
  };
  window.addEventListener('memberchange', follow);
  return () => window.removeEventListener('memberchange', follow);
}
