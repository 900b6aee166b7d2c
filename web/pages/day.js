// The day page: the day's entries (the day popup the service renders, with its quick-add field), the
// day planner (the day's entries with check boxes for chores, its open tasks, and the next day), and
// adding, changing, moving, copying and deleting entries and ticking chores done.
//
// Route: #/day/YYYY-MM-DD (today without a day). The service's markup is inserted as rendered; its
// inline calls are mapped to this page's functions (calendar_common.js, delegateCalls); everything
// the family typed that the page shows itself goes in as text.
import { addDays, dayParts, dayTitle, inputTime, isoDay, isoMonth, parseDay, sameDay, serviceDate,
  serviceTime, slashDate, today } from '../dates.js';
import { el, familyMembers, joinPieces, markup, statusLine } from '../ui.js';
import { request } from '../xmlrpc.js';
import * as cal from './calendar_common.js';
import * as entries from './day_entries.js';
import { repeatFields } from './repeat_fields.js';
import { describeRule } from './repeat_rules.js';

const dayArgs = (members, day) => [members, ...dayParts(day)];

export async function render(root, args) {
  cal.useStyles();
  const family = cal.calendarFamily(await familyMembers());
  if (!family) {
    root.append(cal.noHousehold());
    return undefined;
  }
  const page = new DayPage(root, family, parseDay(args[0]) ?? today());
  await page.refresh();
  return () => page.stop();
}

class DayPage {
  constructor(root, family, day) {
    this.family = family;
    this.names = family.map((m) => m.name);
    this.everyone = this.names.map((n) => n.toLowerCase());
    this.colours = family.map((m) => m.colour);
    this.day = day;
    this.next = addDays(day, 1);
    this.selection = cal.selectionOf(family);
    this.views = { today: new Map(), next: new Map() };  // EventID -> field map, for every member
    this.quickEntries = [];
    this.drawn = 0;

    const link = (d, text, className) => el('a', { href: `#/day/${isoDay(d)}`, className: `cal-step ${className}` }, text);
    const header = el('header', { className: 'cal-head' },
      link(addDays(day, -1), '‹ Previous day', 'day-prev'),
      el('h1', { id: 'day-title' }, dayTitle(day)),
      link(this.next, 'Next day ›', 'day-next'),
      el('a', { href: `#/month/${isoMonth(day)}`, className: 'cal-step day-month' }, 'Month'));
    const chooser = cal.memberChooser(family);
    this.status = statusLine();
    this.status.id = 'day-status';
    const add = el('button', { type: 'button', id: 'add-entry' }, 'Add an entry');
    add.addEventListener('click', () => this.openForm(null));

    this.popup = el('div', { id: 'day-popup', className: 'day-popup' });
    this.quickEdit = el('div', { id: 'quick-edit', className: 'day-panel', hidden: true });
    this.cheatSheet = cheatSheet();
    this.menu = el('div', { id: 'entry-menu', className: 'day-panel', hidden: true });
    this.form = el('form', { id: 'entry-form', className: 'day-panel', hidden: true });
    this.plannerToday = el('div', { id: 'planner-today' });
    this.tasks = el('ul', { id: 'planner-tasks', className: 'planner-tasks' });
    this.plannerNext = el('div', { id: 'planner-next' });

    // aria-busy is "true" while the day is being read again.
    this.columns = el('div', { className: 'day-columns', 'aria-busy': 'true' },
        el('section', { className: 'day-entries' }, el('h2', {}, 'Entries'), add, this.popup, this.cheatSheet,
          this.quickEdit, this.menu, this.form),
        el('section', { className: 'day-planner', id: 'day-planner' }, el('h2', {}, 'Planner'), this.plannerToday,
          el('h3', {}, 'Tasks'), this.tasks,
          el('h2', {}, dayTitle(this.next)), this.plannerNext));
    root.append(header, chooser, this.status, this.columns);

    const vdate = serviceDate(day);
    this.stops = [
      cal.followMember(() => {
        this.selection = cal.selectionOf(family);
        chooser.sync();
        this.refresh();
      }),
      cal.delegateCalls(this.popup, {
        showOptionMenu: (target, id) => this.openMenu(id, 'today'),
        MakePopModal: (target) => this.act(() => this.quickAdd(target.value)),
        setPopEditable: () => this.act(() => this.openQuickEdit(vdate)),
        closePop: () => { location.hash = `#/month/${isoMonth(day)}`; },
        creatCSpopup: () => { this.cheatSheet.hidden = !this.cheatSheet.hidden; },
        toDayView: () => this.refresh(),
      }),
      cal.delegateCalls(this.quickEdit, {
        saveEvent: () => this.act(() => this.saveQuickEdit()),
        closeeditPop: () => { this.quickEdit.hidden = true; },
      }),
      cal.delegateCalls(this.plannerToday, {
        setCompleted: (target) => this.act(() => this.tick(target)),
        showPop: (target) => this.openMenu(target.getAttribute('name'), 'today'),
      }),
      cal.delegateCalls(this.plannerNext, {
        showPop: (target) => this.openMenu(target.getAttribute('name'), 'next'),
      }),
    ];
  }

  stop() {
    for (const stop of this.stops) stop();
  }

  // Runs a change, then shows the day again; a failure is shown in the status line.
  async act(change) {
    this.status.show('');
    try {
      await change();
    } catch (error) {
      this.status.show(error.message, true);
    }
  }

  // Reads the day again: the popup, the planner, and the day views behind the entry menu.
  async refresh() {
    const ticket = ++this.drawn;
    const sel = this.selection;
    this.columns.setAttribute('aria-busy', 'true');
    try {
      const [popup, planner, todayView, nextView] = await Promise.all([
        request(cal.HTML, 'CalendarDisplayPopup', sel, serviceDate(this.day), 'all', this.names, this.colours,
          dayTitle(this.day)),
        request(cal.HTML, 'getDayPlannerDisplay', dayArgs(sel, this.day), dayArgs(sel, this.next), this.names,
          this.colours),
        request(cal.CAL, 'getEventsForDate', ...dayArgs(this.everyone, this.day)),
        request(cal.CAL, 'getEventsForDate', ...dayArgs(this.everyone, this.next)),
      ]);
      if (ticket !== this.drawn) return;
      this.views.today = byId(todayView);
      this.views.next = byId(nextView);
      markup(this.popup, joinPieces(popup, 'the day'), (f) => this.preparePopup(f));
      if (!planner || typeof planner !== 'object') throw new Error('The service could not build the planner.');
      markup(this.plannerToday, String(planner['0'] ?? ''), (f) => this.preparePlanner(f, this.views.today));
      markup(this.plannerNext, String(planner['1'] ?? ''), (f) => this.preparePlanner(f, this.views.next));
      this.tasks.replaceChildren(...(Array.isArray(planner['2']) ? planner['2'] : []).map((t) =>
        el('li', {}, `${String(t.StartTime ?? '').trim()} ${t.EventName ?? ''}`.trim())));
    } catch (error) {
      if (ticket === this.drawn) this.status.show(error.message, true);
    }
    if (ticket === this.drawn) this.columns.setAttribute('aria-busy', 'false');
  }

  async changed(message) {
    this.menu.hidden = true;
    this.form.hidden = true;
    this.quickEdit.hidden = true;
    await this.refresh();
    this.status.show(message);
  }

  // ---- the service's markup, made readable and reachable ----

  // The day popup: each entry's name a button (Tab, then Enter opens its menu) with its members' dots,
  // the quick-add field labelled.
  preparePopup(fragment) {
    cal.tidyMarkup(fragment);
    for (const row of fragment.querySelectorAll('tr.PopLink[data-onclick]')) {
      const call = cal.parseInlineCall(row.getAttribute('data-onclick'));
      const entry = call && this.views.today.get(String(call.args[1]));
      const cells = row.querySelectorAll('td');
      const nameCell = cells[cells.length - 1];
      if (!nameCell) continue;
      const button = cal.asButton(nameCell);
      button.prepend(cal.memberDots(this.family, entry?.UsersArray) ?? '');
    }
    const quick = fragment.querySelector('#quickadd');
    if (quick) {
      quick.setAttribute('aria-label', 'Quick add');
      if (fragment.querySelector('#helpInfo')) quick.setAttribute('aria-describedby', 'helpInfo');
      quick.setAttribute('autocomplete', 'off');
    }
    cal.inkText(fragment);
  }

  // A planner list: check boxes named after their entry, the entries' texts buttons with their
  // members' dots. Its ids other than the check boxes' (the entries' identifiers) are dropped: the
  // next day's list repeats them.
  preparePlanner(fragment, view) {
    cal.tidyMarkup(fragment);
    for (const box of fragment.querySelectorAll('input[type=checkbox]')) {
      const entry = view.get(box.id);
      box.setAttribute('aria-label', entry ? String(entry.EventName) : 'Done');
    }
    cal.dropIds(fragment, (id) => view.has(id));
    for (const font of fragment.querySelectorAll('font')) {
      const entry = view.get(font.getAttribute('name') ?? '') ??
        view.get(font.previousElementSibling?.id ?? '');
      const dots = cal.memberDots(this.family, entry?.UsersArray);
      if (font.hasAttribute('data-onclick')) cal.asButton(font).prepend(dots ?? '');
      else if (dots) font.prepend(dots);
    }
    cal.inkText(fragment);
  }

  // ---- ticking a chore ----

  // A check box of the planner: done (or not) on this day for the member shown, or, with several
  // members shown, for every member of the entry.
  async tick(box) {
    const entry = this.views.today.get(box.id);
    if (!entry) throw new Error('This entry is no longer on this day.');
    const members = this.selection.length === 1 ? this.selection : entry.UsersArray.map(String);
    const date = slashDate(this.day);
    const flag = box.checked ? date : 'false';
    for (const member of members) {
      await request(cal.CAL, 'setChoreCompleted', String(entry.EventID), date, member.toLowerCase(), flag);
    }
    await this.changed(`${entry.EventName}: ${box.checked ? 'done' : 'not done'}.`);
  }

  // ---- the entry menu: change, move, copy, delete ----

  openMenu(id, which) {
    const entry = this.views[which].get(String(id));
    if (!entry) return;
    const occurrence = which === 'today' ? this.day : this.next;
    const tag = entry.EventType;
    const when = `${String(entry.StartTime ?? '').trim()} ${entry.EventName}`.trim();
    const button = (text, className, onClick) => {
      const b = el('button', { type: 'button', className }, text);
      b.addEventListener('click', onClick);
      return b;
    };
    const moveTo = el('input', { type: 'date', className: 'move-day', value: isoDay(addDays(occurrence, 1)) });
    const copyTo = el('input', { type: 'date', className: 'copy-day', value: isoDay(addDays(occurrence, 1)) });
    const movable = entries.canMoveOrCopy(tag);
    this.menu.replaceChildren(
      el('h3', {}, when),
      el('p', { className: 'menu-kind' }, `${entries.kKinds[entries.kindOf(entry)].label}, ${dayTitle(occurrence)}`),
      entries.ruleOf(entry) ? el('p', { className: 'menu-rule' }, `Repeats ${describeRule(entries.ruleOf(entry))}.`) : null,
      el('div', { className: 'menu-row' },
        button('Change', 'menu-change', () => this.openForm(entry, occurrence))),
      movable ? el('div', { className: 'menu-row' }, el('label', {}, 'Move to ', moveTo),
        button('Move', 'menu-move', () => this.act(() => this.move(entry, occurrence, moveTo.value)))) : null,
      movable ? el('div', { className: 'menu-row' }, el('label', {}, 'Copy to ', copyTo),
        button('Copy', 'menu-copy', () => this.act(() => this.copy(entry, copyTo.value)))) : null,
      el('div', { className: 'menu-row' },
        entries.isSeries(tag)
          ? [button('Delete this day', 'menu-delete-day', () => this.act(() => this.remove(entry, occurrence, 2))),
            button('Delete every day', 'menu-delete-all', () => this.act(() => this.remove(entry, occurrence, 1)))]
          : button('Delete', 'menu-delete-all', () => this.act(() => this.remove(entry, occurrence, 1))),
        button('Close', 'menu-close', () => { this.menu.hidden = true; })));
    this.form.hidden = true;
    this.menu.hidden = false;
    this.menu.scrollIntoView({ block: 'nearest' });
    this.menu.querySelector('button')?.focus();
  }

  // MoveEvent, CopyEvent and DeleteEvent take their values as the request's whole argument list.
  async move(entry, from, isoTarget) {
    const to = parseDay(isoTarget);
    if (!to) throw new Error('Choose the day to move it to.');
    const answer = await request(cal.CAL, 'MoveEvent', String(entry.EventID), slashDate(to), slashDate(from));
    if (answer === false) throw new Error(`The service did not move "${entry.EventName}".`);
    await this.changed(`${entry.EventName} moved to ${dayTitle(to)}.`);
  }

  async copy(entry, isoTarget) {
    const to = parseDay(isoTarget);
    if (!to) throw new Error('Choose the day to copy it to.');
    const answer = await request(cal.CAL, 'CopyEvent', String(entry.EventID), [slashDate(to)]);
    if (answer === false) throw new Error(`The service did not copy "${entry.EventName}".`);
    await this.changed(`${entry.EventName} copied to ${dayTitle(to)}.`);
  }

  async remove(entry, occurrence, mode) {
    const answer = await request(cal.CAL, 'DeleteEvent', String(entry.EventID), slashDate(occurrence), mode);
    if (answer === false) throw new Error(`The service did not delete "${entry.EventName}".`);
    await this.changed(`${entry.EventName} deleted${mode === 2 ? ' on this day' : ''}.`);
  }

  // ---- the entry form: adding and changing ----

  // entry: the field map of the entry to change (occurrence: the day it was chosen on), or null to
  // add one on this day. A series' first day is asked for while the form is already open.
  openForm(entry, occurrence = this.day) {
    const f = entry ? entries.fieldsOf(entry) : null;
    const series = Boolean(f && entries.isSeries(f.tag));
    const rule = f ? entries.ruleOf(entry) : null;
    const kindName = f ? entries.kindOf(entry) : 'appointment';
    const from = occurrence;

    const kind = el('select', { name: 'kind', disabled: Boolean(f) },
      Object.entries(entries.kKinds).map(([key, k]) => el('option', { value: key, selected: key === kindName }, k.label)));
    const title = el('input', { name: 'title', required: true, value: f?.title ?? '', autocomplete: 'off' });
    const date = el('input', { name: 'date', type: 'date', required: true, value: isoDay(from) });
    const stime = el('input', { name: 'start', type: 'time', value: f ? inputTime(f.stime) : '' });
    const etime = el('input', { name: 'end', type: 'time', value: f ? inputTime(f.etime) : '' });
    const place = el('input', { name: 'location', value: f?.location ?? '' });
    const comment = el('input', { name: 'comment', value: f?.comment ?? '' });
    const storedLead = f ? entries.reminderLead(f.reminder) : '';
    const reminder = el('select', { name: 'reminder' },
      entries.kReminders.map(([lead, label]) => el('option', { value: lead, selected: lead === storedLead }, label)));
    const repeat = repeatFields({ f, from, rule, weeklyDays: series && !rule ? entries.repeatDays(f.days) : null,
      mondayFirst: entries.mondayFirst });
    const members = f?.members.map((n) => n.toLowerCase()) ?? (this.selection.length ? this.selection : this.names)
      .map((n) => n.toLowerCase());
    const memberBoxes = this.family.map((m) =>
      el('label', { className: 'member' }, el('input', { type: 'checkbox', name: 'member', value: m.name,
        checked: members.includes(m.name.toLowerCase()) }), cal.memberDot(m.colour), m.name));
    const field = (label, input) => el('label', { className: 'form-field' }, label, ' ', input);
    const placeField = field('Place', place);
    const message = statusLine();
    const cancel = el('button', { type: 'button' }, 'Cancel');
    cancel.addEventListener('click', () => { this.form.hidden = true; });

    const showKind = () => {
      const repeats = entries.kKinds[kind.value].tag !== 'SimpleEntry';
      repeat.show(kind.value, repeats);
      placeField.hidden = kind.value === 'chore';
    };
    kind.addEventListener('change', showKind);

    // The first day of a series being changed: the day views show the occurrence, not the series.
    let firstDay = Promise.resolve();
    if (series) {
      date.disabled = true;
      message.show('Looking up the first day…');
      firstDay = entries.seriesStart(entry, occurrence).then((start) => {
        date.value = isoDay(start);
        message.show('');
      }, (error) => message.show(error.message, true)).finally(() => { date.disabled = false; });
    }

    this.form.replaceChildren(
      el('h3', {}, f ? `Change “${f.title}”` : 'Add an entry'),
      field('Kind', kind), field('Title', title), field(series ? 'From' : 'Day', date),
      ...repeat.nodes, field('Starts', stime), field('Ends', etime), field('Reminder', reminder), placeField,
      el('div', { className: 'members' }, 'For ', memberBoxes), field('Note', comment), message,
      el('div', { className: 'menu-row' }, el('button', { type: 'submit', id: 'entry-save' }, 'Save'), cancel));
    showKind();
    const inputs = { date, start: stime, end: etime, title, reminder, ...repeat.inputs };
    this.form.onsubmit = async (event) => {
      event.preventDefault();
      for (const input of Object.values(inputs)) input.removeAttribute('aria-invalid');
      message.show('');
      await firstDay;
      const values = {
        kind: kind.value, title: title.value.trim(), date: date.value, repeat,
        stime: stime.value, etime: etime.value, location: place.value, comment: comment.value, reminder: reminder.value,
        members: [...this.form.querySelectorAll('input[name=member]:checked')].map((b) => b.value),
      };
      try {
        await this.saveForm(f, values);
      } catch (error) {
        // Refused here (or by the service): the form stays open with the family's values and says why.
        message.show(error.message, true);
        const input = inputs[error.field];
        if (input) {
          input.setAttribute('aria-invalid', 'true');
          input.focus();
        }
      }
    };
    this.menu.hidden = true;
    this.form.hidden = false;
    title.focus();
  }

  // v: the form's values (times as the time inputs give them, "09:30"). Throws an error whose field
  // names the input at fault when the values do not make an entry.
  async saveForm(stored, v) {
    const refuse = (text, field) => Object.assign(new Error(text), { field });
    if (!v.title) throw refuse('The entry needs a title.', 'title');
    if (v.members.length === 0) throw refuse('Choose at least one member.');
    const day = parseDay(v.date);
    if (!day) throw refuse('Choose a day.', 'date');
    const kind = entries.kKinds[v.kind];
    const tag = stored ? stored.tag : kind.tag;
    if (v.etime && !v.stime) throw refuse('An entry with an end needs a start time.', 'start');
    if (v.etime && v.stime && v.etime < v.stime) throw refuse('The entry ends before it starts.', 'end');
    if (v.reminder && !v.stime) throw refuse('A reminder needs a start time.', 'start');
    // A series' stored dates and schedule; the kind of a stored entry is the one it was made as.
    const series = entries.isSeries(tag) ? v.repeat.read(v.kind, day) : null;
    const f = stored ? { ...stored } : { tag, track: kind.track ?? 0, category: kind.category ?? '' };
    Object.assign(f, { title: v.title, desc: v.title, stime: serviceTime(v.stime), etime: serviceTime(v.etime),
      members: v.members, comment: v.comment, reminder: entries.reminderValue(v.reminder, stored?.reminder) });
    if (f.tag !== 'Chore' && f.tag !== 'ListMakerItem') f.location = v.location;
    if (series) {
      Object.assign(f, { start: series.start, end: series.end, days: series.freeForm ? '' : entries.repeatDaysText(series.days),
        freeForm: series.freeForm });
    } else if (!stored) {
      f.start = slashDate(day);
    } else if (!sameDay(day, parseDay(stored.start) ?? day)) {
      // An appointment changes its day only by moving; the change is then saved on the new day.
      const moved = await request(cal.CAL, 'MoveEvent', stored.id, slashDate(day), stored.start);
      if (moved === false) throw new Error(`The service did not move "${stored.title}".`);
      f.start = slashDate(day);
    }
    await entries.saveEntry(f);
    await this.changed(`${v.title} saved.`);
  }

  // ---- quick add and quick edit ----

  async quickAdd(text) {
    const q = entries.parseQuickText(text, this.names);
    const members = q.members.length ? q.members : (this.selection.length ? this.selection : this.names);
    await entries.saveEntry({ tag: 'SimpleEntry', title: q.title, start: slashDate(this.day), stime: q.stime,
      etime: q.etime, members });
    await this.changed(`${q.title} added.`);
  }

  async openQuickEdit(vdate) {
    const answer = await request(cal.HTML, 'CalendarDisplayEditPopup', this.selection, vdate, 'all',
      dayTitle(this.day));
    if (!Array.isArray(answer) || answer.length !== 2) throw new Error('The service could not list the day.');
    markup(this.quickEdit, String(answer[0]), (fragment) => {
      cal.tidyMarkup(fragment);
      // Only the lines' own ids are kept: the rest repeat the day popup's beside it.
      cal.dropIds(fragment, (id) => /^entry\d+$/.test(id));
      for (const [p, line] of [...fragment.querySelectorAll('input.QAEditInput')].entries()) {
        line.setAttribute('aria-label', `Entry ${p + 1} as quick-add text`);
      }
    });
    this.quickEntries = Array.isArray(answer[1]) ? answer[1] : [];
    this.quickEdit.hidden = false;
  }

  // Saves the lines of the quick-edit list the family changed: title, time and members.
  async saveQuickEdit() {
    let saved = 0;
    for (const [p, entry] of this.quickEntries.entries()) {
      const line = this.quickEdit.querySelector(`#entry${p}`);
      if (!line || line.value === line.defaultValue) continue;
      const q = entries.parseQuickText(entries.quickLineWithout(line.value, entry.FreeFormSchedule), this.names);
      const f = { ...entries.fieldsOf(entry), title: q.title, desc: q.title, stime: q.stime, etime: q.etime };
      if (q.members.length) f.members = q.members;
      if (entries.isSeries(f.tag) && !f.freeForm) f.start = slashDate(await entries.seriesStart(entry, this.day));
      await entries.saveEntry(f);
      saved++;
    }
    await this.changed(saved ? `${saved} ${saved === 1 ? 'entry' : 'entries'} saved.` : 'Nothing was changed.');
  }
}

function byId(view) {
  return new Map((Array.isArray(view) ? view : []).map((e) => [String(e.EventID), e]));
}

function cheatSheet() {
  const rows = [
    ['Soccer,330p, Mark', 'Soccer at 3:30 in the afternoon for Mark'],
    ['Dentist,9:30a-10:15a,Ann;Bob', 'from 9:30 to 10:15 in the morning for Ann and Bob'],
    ['Call grandma', 'no time, for the members shown'],
  ];
  return el('div', { id: 'cheat-sheet', className: 'day-panel', hidden: true },
    el('h3', {}, 'Quick add'),
    el('dl', {}, rows.map(([example, meaning]) => [el('dt', {}, el('code', {}, example)), el('dd', {}, meaning)])));
}
