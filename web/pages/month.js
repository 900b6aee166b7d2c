// The month page: the family's month as a grid (the markup the service renders, with each entry's
// whole title shortened by the cell's width and its members' colour dots) or as an agenda (the days
// ahead with their entries, the first view on a phone); the previous and next month; the member shown.
// A click on a day, or its number's link, opens that day's page.
//
// Route: #/month or #/month/YYYY-MM. The first month of a page load sets the performance marks
// "month-markup" (the month is in the page) and "month-painted" (the frame showing it was painted).
import { addMonths, daysInMonth, dayTitle, isoDay, isoMonth, monthTitle, parseDay, parseIsoMonth, sameDay, serviceDate,
  sortByTime, today, weekday } from '../dates.js';
import { el, familyMembers, joinPieces, knownMembers, markup, statusLine } from '../ui.js';
import { request } from '../xmlrpc.js';
import * as cal from './calendar_common.js';

// The view chosen in this tab ("grid" or "agenda"); without a choice, the agenda on a narrow screen.
const kViewKey = 'domivo.month.view';
const kNarrow = '(max-width: 40em)';

function chosenView() {
  let kept = null;
  try {
    kept = sessionStorage.getItem(kViewKey);
  } catch {
    kept = null;
  }
  if (kept === 'grid' || kept === 'agenda') return kept;
  return window.matchMedia(kNarrow).matches ? 'agenda' : 'grid';
}

function keepView(view) {
  try {
    sessionStorage.setItem(kViewKey, view);
  } catch {
    // not kept: the next page load starts with the screen's usual view
  }
}

export async function render(root, args) {
  cal.useStyles();
  // With the family this tab already knows, the month is asked for at once; the fresh family follows
  // and the page is drawn again when it differs.
  const asked = familyMembers().then(cal.calendarFamily);
  const family = cal.calendarFamily(knownMembers()) ?? await asked;
  if (!family) {
    root.append(cal.noHousehold());
    return undefined;
  }
  asked.then((fresh) => {
    if (!cal.sameFamily(fresh, family) && root.isConnected && root.contains(header)) {
      root.replaceChildren();
      render(root, args);
    }
  }, () => {});
  const now = today();
  const shown = parseIsoMonth(args[0]) ?? { y: now.y, m: now.m };
  let view = chosenView();

  const grid = el('div', { className: 'month-grid', id: 'month-grid', 'aria-busy': 'true' });
  const agenda = el('div', { className: 'month-agenda', id: 'month-agenda', 'aria-busy': 'true' });
  const status = statusLine();
  status.id = 'month-status';
  const link = (month, text, className) =>
    el('a', { href: `#/month/${isoMonth(month)}`, className: `cal-step ${className}` }, text);
  const switchView = el('button', { type: 'button', id: 'month-view', className: 'cal-step' });
  const header = el('header', { className: 'cal-head' },
    link(addMonths(shown, -1), '‹ Previous', 'month-prev'),
    el('h1', { id: 'month-title' }, monthTitle(shown)),
    link(addMonths(shown, 1), 'Next ›', 'month-next'),
    (shown.y !== now.y || shown.m !== now.m) ? link(now, 'This month', 'month-today') : null,
    switchView);
  const chooser = cal.memberChooser(family);

  let drawn = 0;
  const draw = async () => {
    const ticket = ++drawn;
    const selection = cal.selectionOf(family);
    const current = view;
    const box = current === 'grid' ? grid : agenda;
    box.setAttribute('aria-busy', 'true');
    grid.hidden = current !== 'grid';
    agenda.hidden = current !== 'agenda';
    switchView.textContent = current === 'grid' ? 'Agenda' : 'Month grid';
    switchView.setAttribute('aria-label', current === 'grid' ? 'Show as agenda' : 'Show as grid');
    const askHash = () => request(cal.CAL, 'getEventsForMonth', selection, shown.m, shown.y, 'all');
    if (current === 'grid') {
      const answer = await request(cal.HTML, 'CalendarDisplay', selection, shown.m, shown.y, 'all',
        family.map((m) => m.name), family.map((m) => m.colour), weekday({ ...shown, d: 1 }),
        daysInMonth(shown.y, shown.m), serviceDate(now));
      if (ticket !== drawn) return;
      markup(grid, joinPieces(answer, 'the month'), prepareGrid);
      markShown();
      // The whole titles and the members follow once the grid as the service wrote it is on the
      // screen: the month's field maps are many times the size of its markup.
      await nextFrame();
      const hash = monthHash(await askHash());
      if (ticket !== drawn) return;
      fillGrid(grid, hash, family);
    } else {
      const hash = monthHash(await askHash());
      if (ticket !== drawn) return;
      drawAgenda(agenda, hash, shown, now, family);
      markShown();
    }
    box.setAttribute('aria-busy', 'false');
  };
  const redraw = () => {
    status.show('');
    return draw().catch((error) => status.show(error.message, true));
  };

  switchView.addEventListener('click', () => {
    view = view === 'grid' ? 'agenda' : 'grid';
    keepView(view);
    redraw();
  });
  const stops = [
    cal.followMember(() => {
      chooser.sync();
      redraw();
    }),
    cal.delegateCalls(grid, {
      getSeldate(target, date) {
        const day = parseDay(date);
        if (day) location.hash = `#/day/${isoDay(day)}`;
      },
    }),
  ];
  root.append(header, chooser, status, grid, agenda);
  await redraw();
  return () => stops.forEach((stop) => stop());
}

// Resolves once the frame after this one has been painted.
function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function markShown() {
  if (performance.getEntriesByName('month-markup', 'mark').length > 0) return;
  performance.mark('month-markup');
  // A timer set in the frame callback runs once that frame has been painted.
  requestAnimationFrame(() => setTimeout(() => performance.mark('month-painted'), 0));
}

// The month hash (day number text -> the day's field maps); throws when the service answered nothing.
function monthHash(answer) {
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) {
    throw new Error('The service could not read the month.');
  }
  return answer;
}

// ---- the grid ----

// The service's grid before it is inserted: the day names short enough for a phone, the days' numbers
// as links (keyboard and screen reader), the blank cells of the other months told apart from the
// month's past days, the entries in dark text with their colour as a dot.
function prepareGrid(fragment) {
  cal.tidyMarkup(fragment);
  for (const th of fragment.querySelectorAll('thead th')) {
    const name = th.textContent.trim();
    th.replaceChildren(el('span', { className: 'day-long' }, name),
      el('span', { className: 'day-short', 'aria-hidden': 'true' }, name.slice(0, 3)));
  }
  for (const table of fragment.querySelectorAll('table[data-onclick]')) {
    const call = cal.parseInlineCall(table.getAttribute('data-onclick'));
    const day = call && parseDay(call.args[0]);
    const cell = table.closest('td');
    if (!day) {
      cell?.classList.add('other-month');
      continue;
    }
    table.dataset.day = isoDay(day);
    const number = table.querySelector('td.daynumber');
    if (number) {
      number.replaceChildren(el('a', { href: `#/day/${isoDay(day)}`, className: 'day-link',
        'aria-label': dayTitle(day) }, number.textContent.trim()));
    }
    for (const font of table.querySelectorAll('td.activity font')) {
      const text = font.textContent;
      if (text === '...') {
        font.classList.add('more');
        continue;
      }
      const colour = font.style.color;
      font.dataset.text = text;
      font.classList.add('entry');
      font.replaceChildren(colour ? cal.memberDot(colour) : '', el('span', { className: 'entry-text' }, text));
    }
    for (const br of table.querySelectorAll('td.activity br')) br.remove();
  }
  cal.inkText(fragment);
}

// The entry's text as the service writes it in a cell: "9:30a - Soccer practice", or the title alone.
export function entryText(entry) {
  const time = String(entry.StartTime ?? '');
  const name = String(entry.EventName ?? '');
  return (time.trim() !== '' ? `${time} - ${name}` : `${time}${name}`).trim();
}

// The month's field maps put under the grid's entries: each entry shown gets its whole text (the
// service cut it to a number of letters; the cell's width shortens it now) and the dots of all its
// members. An entry is matched by the text the service began it with, in the day's time order.
function fillGrid(grid, hash, family) {
  for (const table of grid.querySelectorAll('table[data-day]')) {
    const day = parseDay(table.dataset.day);
    const left = sortByTime(Array.isArray(hash[String(day.d)]) ? hash[String(day.d)] : []);
    let shownCount = 0;
    for (const font of table.querySelectorAll('font.entry')) {
      const cut = font.dataset.text ?? '';
      const at = left.findIndex((e) => entryText(e).startsWith(cut));
      if (at < 0) continue;
      const [entry] = left.splice(at, 1);
      const text = entryText(entry);
      font.title = text;
      const time = String(entry.StartTime ?? '').trim();
      font.replaceChildren(cal.memberDots(family, entry.UsersArray) ?? '', el('span', { className: 'entry-text' },
        time ? el('span', { className: 'entry-time' }, `${time} - `) : '', String(entry.EventName ?? '').trim()));
      shownCount++;
    }
    const more = table.querySelector('font.more');
    if (more && left.length > 0) {
      more.replaceChildren(`+${left.length}`, el('span', { className: 'visually-hidden' }, ' more'));
    } else if (more && shownCount > 0) {
      more.replaceChildren('…', el('span', { className: 'visually-hidden' }, ' more'));
    }
  }
}

// ---- the agenda ----

// The days of the shown month that have entries, from today on in the current month, each with its
// entries in time order; a day's heading opens the day.
function drawAgenda(container, hash, shown, now, family) {
  const current = shown.y === now.y && shown.m === now.m;
  const days = [];
  for (let d = current ? now.d : 1; d <= daysInMonth(shown.y, shown.m); d++) {
    const list = hash[String(d)];
    if (Array.isArray(list) && list.length > 0) days.push({ day: { ...shown, d }, list: sortByTime(list) });
  }
  if (days.length === 0) {
    container.replaceChildren(el('p', { className: 'cal-empty' },
      current ? 'Nothing more is planned this month.' : 'Nothing is planned this month.'));
    return;
  }
  container.replaceChildren(el('ol', { className: 'agenda-days' }, days.map(({ day, list }) =>
    el('li', { className: sameDay(day, now) ? 'agenda-day today' : 'agenda-day' },
      el('h2', {}, el('a', { href: `#/day/${isoDay(day)}` }, dayTitle(day))),
      el('ul', { className: 'agenda-entries' }, list.map((entry) =>
        el('li', { className: 'agenda-entry' },
          el('span', { className: 'agenda-time' }, String(entry.StartTime ?? '').trim()),
          cal.memberDots(family, entry.UsersArray),
          el('span', { className: 'agenda-title' }, String(entry.EventName ?? '')))))))));
}
