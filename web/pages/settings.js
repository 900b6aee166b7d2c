// The settings page: each member's mail and reminder settings with a test mail, the address of the
// family calendar for phones, each member's sync password for a phone's own apps (sync_account.js),
// and the last backup of the family's data with "Back up now".
//
// The mail settings are two set-up pages in the service: the mail page ("mailsettings": address,
// mobile number, text-message gateway, when reminders go out) and the reminder page ("reminders": which
// mails a member wants and the member's outgoing mail server). One form saves both. A save replaces the
// settings of every member, so the form always sends a row for each member of the family; fields the
// form does not show are sent back as they were saved.
//
// The mail server password is never shown: the service answers it sealed, and an empty password field
// sends the stored (sealed) one back unchanged, which the service keeps as it is.
import { request } from '../xmlrpc.js';
import { inputTime, serviceTime } from '../dates.js';
import { el, field, familyMembers, statusLine } from '../ui.js';

import { SETUP } from '../service.js';
import { syncSection } from './sync_account.js';
const kMailPage = 'mailsettings';
const kReminderPage = 'reminders';
const kDays = [['Su', 'Sun'], ['M', 'Mon'], ['Tu', 'Tue'], ['W', 'Wed'], ['Th', 'Thu'], ['F', 'Fri'], ['Sa', 'Sat']];
const kTestMessage = 'This is a test mail from your family calendar. Mail from the calendar reaches you.';

// What the service's test mail answers.
const kTestOutcomes = {
  1: (to) => [`A test mail was sent to ${to}.`, false],
  0: () => ['The mail server refused the login name or password.', true],
  2: () => ['The mail server could not be reached.', true],
  4: (to) => [`The mail server refused the address ${to}.`, true],
};

const isMap = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

async function pageDetail(name) {
  const detail = await request(SETUP, 'getPageDetails', name);
  return isMap(detail) ? detail : {};
}

const yes = (v) => v === 'yes';
const yesNo = (checked) => (checked ? 'yes' : 'no');

function check(className, text, checked) {
  const box = el('input', { type: 'checkbox', className, checked });
  return [box, el('label', { className: 'check' }, box, text)];
}

// One member's card: its inputs and read(), which answers [mail row, reminder row].
function memberCard(name, mail, reminder) {
  const text = (className, value, attrs = {}) => el('input', { className, value: value ?? '', ...attrs });
  const mailAddress = text('mail-address', mail.mailadd, { type: 'email', autocomplete: 'email' });
  const phoneNo = text('phone-no', mail.phoneNo, { type: 'tel' });
  const gateway = text('sms-gateway', mail.phoneProvidermail, { type: 'email' });
  const [sendEmail, sendEmailLabel] = check('send-email', 'Remind me by mail', yes(mail.sendemail));
  const [sendSms, sendSmsLabel] = check('send-sms', 'Remind me by text message', yes(mail.sendsms));
  const [changes, changesLabel] = check('send-changes', 'Mail me when entries change', yes(reminder.sendChanges));
  const [changesSms, changesSmsLabel] = check('send-changes-sms', 'Text me when entries change', yes(reminder.sendChangesSMS));
  const [calView, calViewLabel] = check('send-cal-view', 'Mail me the day\'s calendar', yes(reminder.sendCalView));

  const [savedDays, savedTimes] = Array.isArray(mail.mailtimeval) ? mail.mailtimeval : [[], []];
  const dayList = Array.isArray(savedDays) ? savedDays.map((d) => String(d).trim()) : [];
  const dayBoxes = kDays.map(([code, text]) => {
    const [box, label] = check(`day day-${code}`, text, dayList.includes(code));
    box.value = code;
    return [box, label];
  });
  const firstTime = Array.isArray(savedTimes) ? savedTimes[0] : savedTimes;
  const time = el('input', { type: 'time', className: 'remind-time', value: inputTime(firstTime) || '07:00' });

  const server = text('server-name', reminder.servername, { placeholder: 'mail.example.org:587' });
  const login = text('server-login', reminder.smtpuname, { autocomplete: 'off' });
  const storedPassword = reminder.smtppassw ?? '';
  const password = el('input', {
    type: 'password', className: 'server-password', autocomplete: 'new-password',
    placeholder: storedPassword ? 'unchanged' : '',
  });

  const outcome = statusLine();
  const testButton = el('button', { type: 'button', className: 'test-mail' }, 'Send a test mail');
  testButton.addEventListener('click', async () => {
    const to = mailAddress.value.trim();
    if (!to) {
      outcome.show('Fill in the mail address first.', true);
      return;
    }
    testButton.disabled = true;
    outcome.show('Sending…');
    try {
      const answer = await request(SETUP, 'testMail', 'Mail', {
        userName: name, servername: server.value.trim(), smtpuname: login.value.trim(),
        smtppassw: password.value || storedPassword, emailAddress: to, message: kTestMessage,
      });
      const [said, bad] = kTestOutcomes[answer]?.(to) ?? ['The test mail could not be sent.', true];
      outcome.show(said, bad);
    } catch (error) {
      outcome.show(`The test mail could not be sent: ${error.message}`, true);
    } finally {
      testButton.disabled = false;
    }
  });

  const card = el('fieldset', { className: 'card member-card', 'data-member': name },
      el('legend', {}, name),
      el('div', { className: 'fields' },
          field('Mail address', mailAddress), field('Mobile number', phoneNo),
          field('Text-message address', gateway, 'The mobile carrier\'s mail-to-text address of the number.'),
          el('div', { className: 'wide' }, sendEmailLabel, sendSmsLabel, changesLabel, changesSmsLabel, calViewLabel),
          el('fieldset', { className: 'days wide' }, el('legend', {}, 'Reminders go out on'),
              dayBoxes.map(([, label]) => label)),
          field('at', time)),
      el('h2', {}, 'Outgoing mail server'),
      el('div', { className: 'fields three' },
          field('Server', server, 'A port after a colon when it is not 25.'), field('Login name', login),
          field('Password', password)),
      el('div', { className: 'actions' }, testButton), outcome);

  card.read = () => {
    const days = dayBoxes.filter(([box]) => box.checked).map(([box]) => box.value);
    const when = [days, [serviceTime(time.value)]];
    return [
      {
        ...mail, UserName: name, mailadd: mailAddress.value.trim(), phoneNo: phoneNo.value.trim(),
        phoneProvidermail: gateway.value.trim(), sendemail: yesNo(sendEmail.checked), sendsms: yesNo(sendSms.checked),
        mailtimeval: when, senttimeval: when,
      },
      {
        ...reminder, UserName: name, sendChanges: yesNo(changes.checked), sendChangesSMS: yesNo(changesSms.checked),
        sendCalView: yesNo(calView.checked), userCal: reminder.userCal ?? '0', servername: server.value.trim(),
        smtpuname: login.value.trim(), smtppassw: password.value || storedPassword,
      },
    ];
  };
  return card;
}

async function mailSection(members) {
  const [mailPage, reminderPage] = await Promise.all([pageDetail(kMailPage), pageDetail(kReminderPage)]);
  const section = el('section', { id: 'mail-settings' }, el('h2', {}, 'Mail and reminders'));
  if (members.length === 0) {
    section.append(el('p', {}, 'The family has no members yet.'));
    return section;
  }
  const saved = (page, name) => (isMap(page[name]) ? page[name] : {});
  const cards = members.map((m) => memberCard(m.name, saved(mailPage, m.name), saved(reminderPage, m.name)));
  const message = statusLine();
  const save = el('button', { type: 'submit', className: 'primary', id: 'save-mail' }, 'Save mail settings');
  const form = el('form', {}, cards, el('div', { className: 'actions' }, save), message);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    save.disabled = true;
    message.show('');
    try {
      const rows = cards.map((c) => c.read());
      const [mailAnswer, reminderAnswer] = [
        await request(SETUP, 'saveServerInfo', kMailPage, rows.map(([mail]) => mail)),
        await request(SETUP, 'saveRemindersInfo', kReminderPage, rows.map(([, reminder]) => reminder)),
      ];
      if (mailAnswer === kMailPage && reminderAnswer === kReminderPage) message.show('The mail settings are saved.');
      else message.show('The mail settings could not be saved.', true);
    } catch (error) {
      message.show(`The mail settings could not be saved: ${error.message}`, true);
    } finally {
      save.disabled = false;
    }
  });
  section.append(form);
  return section;
}

// The calendar address for phones, or null when the service has no calendar feed to offer.
async function feedSection() {
  let token;
  try {
    token = await request(SETUP, 'getFeedToken');
  } catch {
    return null;  // a service without the feed answers with a fault: nothing to show
  }
  if (typeof token !== 'string' || token === '') return null;
  const addressOf = (t) => `${location.origin}/ical/${encodeURIComponent(t)}/family.ics`;
  const address = el('input', { id: 'feed-url', readOnly: true, value: addressOf(token), 'aria-label': 'Calendar address' });
  address.addEventListener('focus', () => address.select());
  const message = statusLine();
  const copy = el('button', { type: 'button', id: 'copy-feed' }, 'Copy');
  copy.addEventListener('click', async () => {
    address.focus();
    address.select();
    try {
      await navigator.clipboard.writeText(address.value);
      message.show('The address is copied.');
    } catch {
      message.show('Copy the selected address with your device\'s copy command.');
    }
  });
  const confirmRow = el('div', { className: 'actions', hidden: true },
      el('span', {}, 'The old address stops working: phones that use it must be given the new one.'));
  const renew = el('button', { type: 'button', id: 'renew-feed' }, 'Make a new address');
  const confirmRenew = el('button', { type: 'button', id: 'confirm-renew-feed', className: 'primary' }, 'Make it');
  const keep = el('button', { type: 'button' }, 'Keep the old one');
  confirmRow.append(confirmRenew, keep);
  renew.addEventListener('click', () => { confirmRow.hidden = false; });
  keep.addEventListener('click', () => { confirmRow.hidden = true; });
  confirmRenew.addEventListener('click', async () => {
    confirmRenew.disabled = true;
    try {
      const fresh = await request(SETUP, 'renewFeedToken');
      if (typeof fresh !== 'string' || fresh === '') throw new Error('no new address was made');
      address.value = addressOf(fresh);
      confirmRow.hidden = true;
      message.show('This is the new address.');
    } catch (error) {
      message.show(`No new address: ${error.message}`, true);
    } finally {
      confirmRenew.disabled = false;
    }
  });
  return el('section', { id: 'phone-calendar', className: 'card' },
      el('h2', {}, 'The family calendar on a phone'),
      el('p', {}, 'Subscribe to this address in the phone\'s calendar app. Anyone who has it can read the family calendar.'),
      el('div', { className: 'copy-row' }, address, copy),
      el('div', { className: 'actions' }, renew), confirmRow, message);
}

// How long the page waits between two looks at a backup under way.
const kBackupPoll = 1000;

// What the last backup did, in words, from the service's getBackupStatus answer.
function backupText(status) {
  if (!status.time) return 'No backup has been made yet.';
  const when = String(status.time).replace(/\s+/g, ' ');
  return status.ok ? `Last backup: ${when}, complete and checked.` : `Last backup: ${when}, failed: ${status.result}`;
}

// The last backup and "Back up now", or null when the service has no backups to offer.
async function backupSection() {
  let status;
  try {
    status = await request(SETUP, 'getBackupStatus');
  } catch {
    return null;  // a service without backups answers with a fault: nothing to show
  }
  if (!isMap(status)) return null;
  const last = el('p', { id: 'last-backup', 'aria-live': 'polite' }, backupText(status));
  const message = statusLine();
  const now = el('button', { type: 'button', id: 'back-up-now', className: 'primary' }, 'Back up now');
  const show = (s) => {
    last.textContent = backupText(s);
    last.className = s.time && !s.ok ? 'error' : '';
  };
  show(status);
  now.addEventListener('click', async () => {
    now.disabled = true;
    message.show('Backing up…');
    try {
      await request(SETUP, 'backUpNow');
      let s;
      do {
        await new Promise((resolve) => { setTimeout(resolve, kBackupPoll); });
        s = await request(SETUP, 'getBackupStatus');
      } while (isMap(s) && s.running);
      if (!isMap(s)) throw new Error('the service did not say how it went');
      show(s);
      message.show(s.ok ? 'The backup is made.' : 'The backup failed.', !s.ok);
    } catch (error) {
      message.show(`The backup could not be made: ${error.message}`, true);
    } finally {
      now.disabled = false;
    }
  });
  return el('section', { id: 'backups', className: 'card' },
      el('h2', {}, 'Backups'),
      el('p', {}, 'A checked copy of the family\'s data is made every day; older copies are let go.'),
      last, el('div', { className: 'actions' }, now), message);
}

export async function render(root) {
  root.append(el('h1', {}, 'Settings'));
  const members = await familyMembers();
  const [mail, feed, backups] = await Promise.all([mailSection(members), feedSection(), backupSection()]);
  root.append(mail);
  if (feed) root.append(feed);
  const sync = syncSection(members);
  root.append(sync.section);
  if (backups) root.append(backups);
  root.append(el('section', { className: 'card' }, el('h2', {}, 'Family'),
      el('p', {}, 'Members, birthdays, colours and the home are entered on the set-up pages.'),
      el('a', { href: '#/setup', className: 'button', id: 'run-setup' }, 'Open the set-up pages')));
  return sync.forget;  // the router calls it when the page is left: no password stays behind
}
