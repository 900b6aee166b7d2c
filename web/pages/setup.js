// The set-up pages, in order: the family and its members (the primary page, "familyinfo"), each
// member's personal page ("personal"), and the preferences ("preferences"). Routes: #/setup/family,
// #/setup/members, #/setup/preferences. Each step is saved through the set-up handler before the next
// one opens, and each opens filled with what was saved before, so a family that stops half-way, or runs
// the pages again later, finds what it entered.
//
// What a save replaces: the primary page keeps the page's other entries (vehicles, pets, places) as
// they were saved, and member records of names that stay; the personal page rebuilds every member
// record from its rows (Birthday entries included), so the preferences come after it.
import { request } from '../xmlrpc.js';
import { isoDay, parseDay, serviceDate } from '../dates.js';
import { el, field, forgetMembers, statusLine } from '../ui.js';

import { SETUP } from '../service.js';
const kPrimaryPage = 'familyinfo';
const kPersonalPage = 'personal';
const kPreferencesPage = 'preferences';

// Every entry of the primary page; the save reads each one.
const kPrimaryDefaults = {
  UserArr: [], UserInfo: [], PhoneNumber: '', AddArr: [], RentalFlag: '', HouseType: '', HouseCountFlag: '',
  HouseCount: '', LName: '', CarArr: [], PetArr: [], locatval: '', emailId: '', passwd: '', ZipCode: '',
  CountryName: '', CountryVal: '', PlaceName: '', PlaceVal: '',
};

// The month page's display counts, when the preferences were never saved.
const kDisplayDefaults = { noEntcw: 5, noEntow: 3, noChr: 15 };

// Colours offered to members in turn until they choose their own.
const kPalette = ['#3b7dd8', '#d8513b', '#3ba55c', '#c98a1b', '#8e4fc7', '#1b9fa8', '#c94f8e', '#6b7a8f'];

const steps = [
  { name: 'family', title: 'Family and members', show: familyStep },
  { name: 'members', title: 'About each member', show: membersStep },
  { name: 'preferences', title: 'Preferences', show: preferencesStep },
];

const isMap = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

async function pageDetail(name) {
  const detail = await request(SETUP, 'getPageDetails', name);
  return isMap(detail) ? detail : null;
}

export async function render(root, args) {
  const found = steps.findIndex((s) => s.name === args[0]);
  const index = found < 0 ? 0 : found;
  const primary = await pageDetail(kPrimaryPage);
  // The later pages are about the members the first one names.
  if (index > 0 && !(primary && Array.isArray(primary.UserArr) && primary.UserArr.length)) {
    location.replace('#/setup/family');
    return;
  }
  root.append(
      el('h1', {}, primary ? 'Your family' : 'Welcome! Let us set up your family'),
      el('ol', { className: 'steps' }, steps.map((s, i) =>
          el('li', { 'aria-current': i === index ? 'step' : null }, `${i + 1}. ${s.title}`))));
  await steps[index].show(root, primary);
}

// A form whose submit runs save (which answers whether it succeeded) with its button held down and its
// outcome in the status line.
function stepForm(children, buttonText, save) {
  const message = statusLine();
  const button = el('button', { type: 'submit', className: 'primary', id: 'next' }, buttonText);
  const form = el('form', { className: 'setup-form', noValidate: false }, children,
      el('div', { className: 'actions' }, button), message);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    button.disabled = true;
    message.show('');
    try {
      const problem = await save();
      if (problem) message.show(problem, true);
    } catch (error) {
      message.show(`Could not save: ${error.message}`, true);
    } finally {
      button.disabled = false;
    }
  });
  return form;
}

// ---------------------------------------------------------------- 1. the family and its members

// "Springfield, IL 62704" as its city, state and zip.
function placeOf(line) {
  const m = /^([^,]*),\s*(\S*)\s*(.*)$/.exec(line ?? '');
  return m ? { city: m[1].trim(), state: m[2], zip: m[3].trim() } : { city: '', state: '', zip: '' };
}

async function familyStep(root, primary) {
  const p = primary ?? {};
  const lines = Array.isArray(p.AddArr) ? p.AddArr : [];
  const place = placeOf(lines[1]);
  const input = (id, value, attrs = {}) => el('input', { id, name: id, value: value ?? '', ...attrs });
  const lastName = input('family-name', p.LName, { autocomplete: 'family-name' });
  const street = input('street', lines[0], { autocomplete: 'address-line1' });
  const city = input('city', place.city, { autocomplete: 'address-level2' });
  const state = input('state', place.state, { autocomplete: 'address-level1' });
  const zip = input('zip', p.ZipCode || place.zip, { autocomplete: 'postal-code', inputMode: 'numeric' });
  const phone = input('phone', p.PhoneNumber, { type: 'tel', autocomplete: 'tel' });
  const email = input('family-email', p.emailId, { type: 'email', autocomplete: 'email' });

  const memberList = el('div', { className: 'member-list' });
  const addMember = (name = '') => {
    const nameInput = el('input', { className: 'member-name', value: name, autocomplete: 'off' });
    const row = el('div', { className: 'member-row' }, field('Name', nameInput),
        el('button', { type: 'button', className: 'small remove-member', onclick: () => row.remove() }, 'Remove'));
    memberList.append(row);
    return nameInput;
  };
  const names = Array.isArray(p.UserArr) ? p.UserArr : [];
  names.forEach((name) => addMember(String(name)));
  if (names.length === 0) addMember();

  const form = stepForm([
    el('fieldset', { className: 'card' }, el('legend', {}, 'Family'),
        el('div', { className: 'fields' }, field('Family name', lastName), field('Family mail address', email))),
    el('fieldset', { className: 'card' }, el('legend', {}, 'Members'),
        el('p', { className: 'hint' }, 'Everyone in the household, by the name the calendar will show.'),
        memberList,
        el('div', { className: 'actions' },
            el('button', { type: 'button', id: 'add-member', onclick: () => addMember().focus() }, 'Add a member'))),
    el('fieldset', { className: 'card' }, el('legend', {}, 'Home'),
        el('div', { className: 'fields' }, field('Street', street), field('Town or city', city),
            field('State', state), field('Zip code', zip), field('Home phone', phone))),
  ], 'Save and continue', async () => {
    const typed = [...memberList.querySelectorAll('.member-name')].map((i) => i.value.trim()).filter(Boolean);
    if (typed.length === 0) return 'Name at least one member of the family.';
    // Members' settings are kept by the name in lower case: two names may not differ in case only.
    const seen = new Set();
    for (const name of typed) {
      if (seen.has(name.toLowerCase())) return `"${name}" is named twice.`;
      seen.add(name.toLowerCase());
    }
    const pictures = new Map(names.map((n, i) => [n, p.UserInfo?.[i]?.Url ?? '']));
    const addressLines = [];
    const placeLine = [city.value.replace(/,/g, ' ').trim(), [state.value.trim(), zip.value.trim()].filter(Boolean).join(' ')];
    if (street.value.trim() || placeLine.some(Boolean)) addressLines.push(street.value.trim());
    if (placeLine.some(Boolean)) addressLines.push(`${placeLine[0]}, ${placeLine[1]}`.trim());
    const page = {
      ...kPrimaryDefaults,
      ...Object.fromEntries(Object.keys(kPrimaryDefaults).filter((k) => k in p).map((k) => [k, p[k]])),
      UserArr: typed,
      UserInfo: typed.map((n) => ({ Url: pictures.get(n) ?? '' })),
      LName: lastName.value.trim(),
      emailId: email.value.trim(),
      AddArr: addressLines,
      PhoneNumber: phone.value.trim(),
      ZipCode: zip.value.trim(),
    };
    const answer = await request(SETUP, 'savePrimaryInfo', kPrimaryPage, page);
    if (answer !== kPrimaryPage) {
      return 'The family could not be saved. A member name may not be one that the household\'s own ' +
          'records use (such as Family, Events or Settings).';
    }
    forgetMembers();
    location.hash = '#/setup/members';
    return null;
  });
  root.append(form);
  if (!primary) form.querySelector('.member-name').focus();
}

// ---------------------------------------------------------------- 2. each member's personal page

// The member's picture and colour as last chosen on any of the pages (the personal page must send them
// too, or its save would clear them).
function looksOf(name, i, primary, personal, prefs) {
  return {
    url: prefs?.[name]?.urlh ?? personal?.[name]?.url ?? primary.UserInfo?.[i]?.Url ?? '',
    color: prefs?.[name]?.color || personal?.[name]?.color || kPalette[i % kPalette.length],
  };
}

async function membersStep(root, primary) {
  const [personal, prefs] = await Promise.all([pageDetail(kPersonalPage), pageDetail(kPreferencesPage)]);
  const names = primary.UserArr.map(String);
  const cards = names.map((name, i) => {
    const saved = isMap(personal?.[name]) ? personal[name] : {};
    const born = parseDay(saved.dob);
    const dob = el('input', { type: 'date', className: 'dob', value: born ? isoDay(born) : '' });
    const sex = el('select', { className: 'sex' },
        [['', 'Not given'], ['F', 'Female'], ['M', 'Male']].map(([value, text]) =>
            el('option', { value, selected: saved.sex === value }, text)));
    const homeEmail = el('input', { type: 'email', className: 'home-email', value: saved.homeemail ?? '' });
    const card = el('fieldset', { className: 'card member-card', 'data-member': name },
        el('legend', {}, name),
        el('div', { className: 'fields' }, field('Birthday', dob, 'It goes into the calendar.'),
            field('Sex', sex), field('Mail address at home', homeEmail)));
    card.read = () => {
      const day = parseDay(dob.value);
      const dobText = day ? serviceDate(day) : '';
      return {
        UserName: name,
        ...looksOf(name, i, primary, personal, prefs),
        // The birthday entry in the family's "Birthdays and Anniversaries" list.
        birthday: day ? {
          StartDate: dobText, EndDate: dobText, EndTime: '', UserName: name, EventDesc: `${name}'s birthday`,
          FreeFormSchedule: '', FreeText: '', DayOfWeek: '',
        } : '',
        dob: dobText,
        sex: sex.value,
        homeemail: homeEmail.value.trim(),
      };
    };
    return card;
  });
  const savedDefault = personal?.defaultuser?.UserName;
  const defaultUser = el('select', { id: 'default-user' },
      names.map((name) => el('option', { value: name, selected: name === savedDefault }, name)));

  root.append(stepForm([
    ...cards,
    el('fieldset', { className: 'card' }, el('legend', {}, 'This computer'),
        el('div', { className: 'fields' }, field('Who uses it most?', defaultUser))),
  ], 'Save and continue', async () => {
    const rows = [...cards.map((c) => c.read()), { UserName: defaultUser.value }];
    const answer = await request(SETUP, 'savePersonalInfo', kPersonalPage, rows);
    if (answer !== kPersonalPage) return 'The members could not be saved.';
    forgetMembers();
    location.hash = '#/setup/preferences';
    return null;
  }));
}

// ---------------------------------------------------------------- 3. preferences

async function preferencesStep(root, primary) {
  const [personal, prefs] = await Promise.all([pageDetail(kPersonalPage), pageDetail(kPreferencesPage)]);
  const names = primary.UserArr.map(String);
  const cards = names.map((name, i) => {
    const saved = isMap(prefs?.[name]) ? prefs[name] : {};
    const looks = looksOf(name, i, primary, personal, prefs);
    const color = el('input', { type: 'color', className: 'color', value: /^#[0-9a-f]{6}$/i.test(looks.color) ? looks.color : kPalette[i % kPalette.length] });
    const picture = el('input', { className: 'picture', value: looks.url });
    const wireless = el('input', { type: 'tel', className: 'wireless', value: saved.wirelessno ?? '' });
    const card = el('fieldset', { className: 'card member-card', 'data-member': name },
        el('legend', {}, name),
        el('div', { className: 'fields' }, field('Colour in the calendar', color), field('Mobile phone', wireless),
            field('Picture', picture, 'The name of a picture in the pictures folder, or its address.')));
    card.read = () => ({ UserName: name, urlh: picture.value.trim(), color: color.value, wirelessno: wireless.value.trim() });
    return card;
  });
  // The month page's counts are one setting for the family; every member's row carries them.
  const first = isMap(prefs) ? Object.values(prefs).find(isMap) ?? {} : {};
  const count = (id, key, max) => el('input', {
    id, type: 'number', min: 1, max, value: Number(first[key]) > 0 ? String(first[key]) : String(kDisplayDefaults[key]),
  });
  const thisWeek = count('per-day-this-week', 'noEntcw', 50);
  const otherWeeks = count('per-day-other-weeks', 'noEntow', 50);
  const chars = count('chars-per-entry', 'noChr', 200);

  root.append(stepForm([
    ...cards,
    el('fieldset', { className: 'card' }, el('legend', {}, 'Month page'),
        el('div', { className: 'fields three' }, field('Entries a day in this week', thisWeek),
            field('Entries a day in other weeks', otherWeeks), field('Letters of each entry', chars))),
  ], 'Finish', async () => {
    const whole = (input) => String(Math.max(1, Math.trunc(Number(input.value)) || 1));
    const shared = { noEntcw: whole(thisWeek), noEntow: whole(otherWeeks), noChr: whole(chars) };
    const rows = cards.map((c) => ({ ...c.read(), ...shared }));
    const answer = await request(SETUP, 'savePreferenceInfo', kPreferencesPage, rows);
    if (answer !== kPreferencesPage) return 'The preferences could not be saved.';
    forgetMembers();
    location.hash = '#/month';
    return null;
  }));
}
