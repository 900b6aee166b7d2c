// The settings page's sync accounts: a phone's or computer's own calendar, task and contacts apps sync
// with the service as one member, with the service's address, the member's name as the user name and
// a sync password that the service makes.
//
// A sync password is shown once, right after it is made, and lives only in the shown panel: never in
// the address, the browser's storage or the console. The panel is emptied when it is closed, when
// another password is made, and when the page is left (syncSection's forget(), which the settings
// page hands to the router, and pagehide, so that a page kept for the back button holds none).
import { qrcode } from '../vendor/qrcode_generator.js';
import { el, statusLine, useStyleSheet } from '../ui.js';
import { request } from '../xmlrpc.js';
import { SETUP } from '../service.js';

const kSvg = 'http://www.w3.org/2000/svg';
const kQuietModules = 4;  // the light border a reader needs around the code
const kModulePixels = 5;  // whole pixels per module, so that every module is drawn alike

// The address a phone's account takes: the service as this browser reached it. The apps find the
// member's calendars and contacts from it through /.well-known/caldav and /.well-known/carddav.
export function accountAddress() {
  return location.origin;
}

// The QR code of text (as UTF-8 bytes) as an SVG element of whole-pixel modules, dark on light.
export function qrSvg(text, label) {
  const code = qrcode(0, 'M');  // 0: the smallest version that holds the text
  // The encoder's byte mode takes one character per byte: hand it the UTF-8 bytes so.
  code.addData(String.fromCharCode(...new TextEncoder().encode(text)), 'Byte');
  code.make();
  const count = code.getModuleCount();
  const side = count + 2 * kQuietModules;
  let path = '';
  for (let row = 0; row < count; row++) {
    for (let col = 0; col < count; col++) {
      if (code.isDark(row, col)) path += `M${col + kQuietModules} ${row + kQuietModules}h1v1h-1z`;
    }
  }
  const svg = document.createElementNS(kSvg, 'svg');
  const attrs = {
    viewBox: `0 0 ${side} ${side}`, width: side * kModulePixels, height: side * kModulePixels,
    role: 'img', 'aria-label': label, 'shape-rendering': 'crispEdges', class: 'qr-code',
  };
  for (const [key, value] of Object.entries(attrs)) svg.setAttribute(key, value);
  const light = document.createElementNS(kSvg, 'rect');
  for (const [key, value] of Object.entries({ width: side, height: side, fill: '#fff' })) light.setAttribute(key, value);
  const dark = document.createElementNS(kSvg, 'path');
  dark.setAttribute('d', path);
  dark.setAttribute('fill', '#000');
  svg.append(light, dark);
  return svg;
}

// A read-only text a person copies or types from, with its label.
function shownValue(id, label, value) {
  const input = el('input', {
    id, readOnly: true, value, autocomplete: 'off', spellcheck: false, autocapitalize: 'off',
    className: 'sync-value',
  });
  input.addEventListener('focus', () => input.select());
  return el('div', { className: 'sync-field' }, el('label', { htmlFor: id }, label), input);
}

// The panel that shows a new password once, with what to type on the phone.
function accountPanel(member, password, close) {
  const address = accountAddress();
  const copy = el('button', { type: 'button', id: 'copy-sync-password' }, 'Copy the password');
  const copied = statusLine();
  copy.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(password);
      copied.show('The password is copied.');
    } catch {
      copied.show('Select the password and use your device\'s copy command.');
    }
  });
  const done = el('button', { type: 'button', id: 'close-sync-account', className: 'primary' }, 'Done, hide the password');
  done.addEventListener('click', close);
  const heading = el('h3', { id: 'sync-account-heading', tabIndex: -1 }, `Sync account for ${member}`);
  return el('section', { id: 'sync-account', className: 'sync-account', 'aria-labelledby': 'sync-account-heading' },
      heading,
      el('p', {}, 'In the phone\'s settings add a CalDAV account (calendar and tasks) and a CardDAV account ' +
          '(contacts) with these. The password is shown only now: it is not kept anywhere you can read it again.'),
      el('div', { className: 'sync-details' },
          el('div', { className: 'sync-fields' },
              shownValue('sync-address', 'Server address', address),
              shownValue('sync-user', 'User name', member),
              shownValue('sync-password', 'Password', password)),
          el('figure', { className: 'sync-qr' },
              qrSvg(address, `QR code of the server address ${address}`),
              el('figcaption', {}, 'Scan for the server address'))),
      el('div', { className: 'actions' }, copy, done), copied);
}

let rows = 0;  // for the ids that name each member's group

// One member's row: the member's name and the two actions.
function memberRow(name, act) {
  const make = el('button', { type: 'button', className: 'new-sync-password' }, 'New sync password');
  const stop = el('button', { type: 'button', className: 'stop-sync' }, 'Stop syncing');
  const nameId = `sync-member-${++rows}`;
  make.addEventListener('click', () => act('make', name, make));
  stop.addEventListener('click', () => act('stop', name, stop));
  return el('div', { className: 'sync-member', 'data-member': name, role: 'group', 'aria-labelledby': nameId },
      el('span', { className: 'sync-name', id: nameId }, name), el('span', { className: 'sync-buttons' }, make, stop));
}

// The section, and forget(), which empties the shown password. members: the family's members.
export function syncSection(members) {
  useStyleSheet('sync-account-css', '/app/pages/sync_account.css');
  const message = statusLine();
  const slot = el('div', { className: 'sync-slot' });
  const forget = () => slot.replaceChildren();
  const close = () => {
    forget();
    message.show('The password is hidden. Make a new one when a phone needs it again.');
  };
  window.addEventListener('pagehide', forget);

  const act = async (what, name, button) => {
    forget();
    button.disabled = true;
    message.show(what === 'make' ? 'Making a password…' : 'Stopping…');
    try {
      if (what === 'make') {
        const password = await request(SETUP, 'newSyncPassword', name);
        if (typeof password !== 'string' || password === '') throw new Error(`${name} is not a member of the family`);
        slot.append(accountPanel(name, password, close));
        message.show(`A new sync password for ${name} is shown below. It replaces the one before.`);
        document.getElementById('sync-account-heading')?.focus();
      } else {
        const answer = await request(SETUP, 'dropSyncPassword', name);
        if (answer !== 1) throw new Error(`${name} is not a member of the family`);
        message.show(`Phones and computers no longer sync as ${name}.`);
      }
    } catch (error) {
      message.show(what === 'make' ? `No password was made: ${error.message}` : `Syncing did not stop: ${error.message}`, true);
    } finally {
      button.disabled = false;
    }
  };

  const section = el('section', { id: 'phone-sync', className: 'card' },
      el('h2', {}, 'Sync with phones and computers'),
      el('p', {}, 'A phone\'s own calendar, tasks and contacts apps can show and change the family\'s calendar, ' +
          'lists and address book. Each member signs in with a sync password of their own.'),
      members.length === 0 ? el('p', {}, 'The family has no members yet.')
        : el('div', { className: 'sync-members' }, members.map((m) => memberRow(m.name, act))),
      message, slot);
  return { section, forget: () => {
    window.removeEventListener('pagehide', forget);
    forget();
  } };
}
