// The month page: the month grid the service renders, the previous and next month, the member filter
// in the members' colours; a click on a day opens that day's page.
//
// Route: #/month or #/month/YYYY-MM. The first grid of a page load sets the performance marks
// "month-markup" (the grid is in the page) and "month-painted" (the frame showing it was painted).
import { el, markup } from '../ui.js';
import { request } from '../xmlrpc.js';
import * as cal from './calendar_common.js';

export async function render(root, args) {
  cal.useStyles();
  // With the family this tab already knows, the month is asked for at once; the fresh family follows
  // and the page is drawn again when it differs.
  const asked = cal.loadFamily();
  const family = cal.cachedFamily() ?? await asked;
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
  const now = cal.today();
  const shown = cal.parseIsoMonth(args[0]) ?? { y: now.y, m: now.m };
  let selection = cal.loadSelection(family);

  const grid = el('div', { className: 'month-grid', id: 'month-grid', 'aria-busy': 'true' });
  const status = el('p', { className: 'cal-status', role: 'status' });
  const link = (month, text, className) =>
    el('a', { href: `#/month/${cal.isoMonth(month)}`, className: `cal-step ${className}` }, text);
  const header = el('header', { className: 'cal-head' },
    link(cal.addMonths(shown, -1), '‹ Previous', 'month-prev'),
    el('h1', { id: 'month-title' }, cal.monthTitle(shown)),
    link(cal.addMonths(shown, 1), 'Next ›', 'month-next'),
    (shown.y !== now.y || shown.m !== now.m) ? link(now, 'This month', 'month-today') : null);

  let drawn = 0;
  const draw = async () => {
    const ticket = ++drawn;
    grid.setAttribute('aria-busy', 'true');
    const names = family.map((m) => m.name);
    const colours = family.map((m) => m.colour);
    const first = cal.weekday({ y: shown.y, m: shown.m, d: 1 });
    const answer = await request(cal.HTML, 'CalendarDisplay', selection, shown.m, shown.y, 'all', names, colours,
      first, cal.daysInMonth(shown.y, shown.m), `${now.m}/${now.d}/${now.y}`);
    if (ticket !== drawn) return;
    markup(grid, cal.joinPieces(answer, 'the month'));
    // The days can be reached from the keyboard too.
    for (const table of grid.querySelectorAll('table[onclick]')) {
      const call = cal.parseInlineCall(table.getAttribute('onclick'));
      const day = call && cal.parseSlashDate(call.args[0]);
      if (!day) continue;
      table.tabIndex = 0;
      table.setAttribute('role', 'link');
      table.setAttribute('aria-label', cal.dayTitle(day));
    }
    grid.setAttribute('aria-busy', 'false');
    if (performance.getEntriesByName('month-markup', 'mark').length === 0) {
      performance.mark('month-markup');
      // A timer set in the frame callback runs once that frame has been painted.
      requestAnimationFrame(() => setTimeout(() => performance.mark('month-painted'), 0));
    }
  };
  const redraw = () => draw().catch((error) => { status.textContent = error.message; });

  const filter = cal.memberFilter(family, selection, (names) => {
    selection = names;
    redraw();
  });
  const stop = cal.delegateCalls(grid, {
    getSeldate(target, date) {
      const day = cal.parseSlashDate(date);
      if (day) location.hash = `#/day/${cal.isoDay(day)}`;
    },
  });
  grid.addEventListener('keydown', (event) => {
    if ((event.key === 'Enter' || event.key === ' ') && event.target.matches('table[onclick]')) {
      event.preventDefault();
      event.target.click();
    }
  });
  root.append(header, filter, status, grid);
  await draw();
  return stop;
}
