// The screen-saver display for a wall screen or an old tablet. The page lays out the layout manager's
// panels for the screen's width, scaled to fill the window. The largest shows the rotation the
// screen-saver handler drives (each answer names the topic to ask for next and how long to show this
// one), with the display's own panel of the family's week ahead after each round; the day planner's
// place shows today's chores and entries, from the calendar's day views; the others show the members,
// the weather box and the clock. A click asks the browser for full screen; the navigation is hidden on
// this page. Route: #/display.
import { addDays, dayParts, localDate, parseDay, sameDay, sortByTime, today } from '../dates.js';
import { el, familyMembers, markup, shownText } from '../ui.js';
import { request } from '../xmlrpc.js';
import { CALENDAR, LAYOUT, SCREEN_SAVER, useStyles } from './household.js';

// Display times (ms). A panel answering 0 or no time is shown for the default time; the floor keeps a
// mistaken short time in a topic file from turning the display into a stream of requests.
const DEFAULT_MS = 20000;
const MIN_MS = 1000;
const WEATHER_MS = 30000;
const CLOCK_MS = 10000;
const PLANNER_MS = 300000;
// Topics asked in one round at most (a play list longer than this is shown in parts).
const MAX_ROUND = 50;
// Layout files exist per screen width; the widest one not wider than the screen is used.
const LAYOUT_WIDTHS = [1280, 1024];

// The display time of a panel record: the text or number the service answers, in milliseconds.
export function displayTime(value) {
  const ms = Number(value);
  if (!Number.isFinite(ms) || ms <= 0) return DEFAULT_MS;
  return Math.max(ms, MIN_MS);
}

// A picture of a member's picture folder is named in a panel by its path on the server; the browser
// gets it through the picture route for the profiles directory: <profile>/Pictures/... below it.
export function pictureAddress(src) {
  if (!/^\/(?!\/)/.test(src) || src.startsWith('/photoPanel/') || src.startsWith('/userImg/')
      || src.startsWith('/weatherImg/') || src.startsWith('/app/')) {
    return src;
  }
  const at = src.indexOf('/Pictures/');
  if (at <= 0) return src;
  const profileStart = src.lastIndexOf('/', at - 1);
  const below = src.slice(profileStart + 1).split('/').map(encodeURIComponent).join('/');
  return '/photoPanel/' + below;
}

// The addresses a panel's picture can load from on this page: this server's picture routes. The page's
// policy refuses pictures of other origins (and every frame and plug-in object), and no other path of
// this server is a picture (the service's markup names some relative to the folder of its old client
// pages, which this app does not have); so anything else would only fail to load.
const SERVED_PATHS = ['/photoPanel/', '/userImg/', '/weatherImg/'];

export function servedPicture(src) {
  if (!src) return false;
  let url;
  try {
    url = new URL(src, location.href);
  } catch {
    return false;
  }
  if (url.protocol === 'data:') return true;
  return url.origin === location.origin && SERVED_PATHS.some((path) => url.pathname.startsWith(path));
}

// Panels the service fills with this text when its feed has nothing.
const NOTHING_TEXTS = ['NO INFO AVAILABLE'];

// The service's panel markup, ready to insert, as { fragment, pictures, empty }. Parsed in an inert
// template first, so that the browser fetches nothing before the markup is cleaned: scripts, inline
// handlers (the page runs none), frames and objects (the page may show none), form controls (a wall
// display takes no input) and pictures it cannot load are dropped; pictures are pointed at the
// picture route and get an empty alternative text when they have none (the caption names them);
// scrolling marquees become still blocks. `empty`: nothing is left to look at.
export function panelFragment(html) {
  const template = markup(el('template'), html);
  const content = template.content;
  for (const node of content.querySelectorAll('script, iframe, frame, frameset, object, embed, applet, input, select, textarea, button')) {
    node.remove();
  }
  for (const node of content.querySelectorAll('*')) {
    for (const name of node.getAttributeNames()) {
      if (name.toLowerCase().startsWith('on')) node.removeAttribute(name);
    }
  }
  for (const marquee of content.querySelectorAll('marquee')) {
    marquee.replaceWith(el('div', {}, ...marquee.childNodes));
  }
  let pictures = 0;
  for (const img of content.querySelectorAll('img')) {
    const src = pictureAddress(img.getAttribute('src') ?? '');
    if (!servedPicture(src)) {
      img.remove();
      continue;
    }
    img.setAttribute('src', src);
    if (!img.hasAttribute('alt')) img.setAttribute('alt', '');
    pictures += 1;
  }
  const text = (content.textContent ?? '').replace(/[\s\u00a0]+/g, ' ').trim();
  const empty = pictures === 0 && (text === '' || NOTHING_TEXTS.some((t) => text.includes(t)));
  return { fragment: content, pictures, empty };
}

// The layout manager's panels for the window: [{ id, left, top, width, height, z }] in layout pixels.
async function layoutPanels() {
  const wide = window.screen && window.screen.width ? window.screen.width : window.innerWidth;
  const order = [...LAYOUT_WIDTHS.filter((w) => w <= wide), ...LAYOUT_WIDTHS.filter((w) => w > wide).reverse()];
  for (const width of order) {
    const rows = await request(LAYOUT, 'getLayoutAttributes', String(width)).catch(() => false);
    if (!Array.isArray(rows) || !rows.length) continue;
    const num = (text) => parseFloat(String(text)) || 0;
    return rows.map(([id, w, h, z, left, top]) => ({ id: String(id), width: num(w), height: num(h), z: num(z),
                                                     left: num(left), top: num(top) }));
  }
  return [];
}

// The family's days as the calendar's day views answer them: [{ day, entries: [field map] }] for
// `count` days from `first`, every member's entries (the views take the members in lower case).
async function familyDays(family, first, count) {
  const members = family.map((m) => m.name.toLowerCase());
  const days = Array.from({ length: count }, (_, i) => addDays(first, i));
  const views = members.length
    ? await request(CALENDAR, 'getEventsForWeek', days.map((d) => [members, ...dayParts(d)]))
    : [];
  if (members.length && !Array.isArray(views)) throw new Error('the calendar gave no days');
  return days.map((day, i) => ({ day, entries: Array.isArray(views[i]) ? views[i].filter(onCalendar) : [] }));
}

const isChore = (entry) => entry.EventType === 'Chore' || (entry.EventType === 'ListMakerItem' && Number(entry.TrackFlag) === 1);
// The day views list every item of the family lists on its day; the calendar shows only those put "On
// the calendar" (and the tracked ones, which are chores).
const onCalendar = (entry) => entry.EventType !== 'ListMakerItem' || isChore(entry) || Number(entry.DisplayFlag) === 1;
const textOf = (value) => shownText(value).trim();

// The entry's members as the family names them (the views answer them in lower case).
function whoOf(entry, family) {
  const listed = (Array.isArray(entry.UsersArray) ? entry.UsersArray : []).map((n) => String(n).toLowerCase());
  return family.filter((m) => listed.includes(m.name.toLowerCase()));
}

// Whether a member has ticked the chore done on the day (its completions hold the day's date).
function doneBy(entry, member, day) {
  const flags = entry.CompletedFlag && typeof entry.CompletedFlag === 'object' ? entry.CompletedFlag[member.toLowerCase()] : null;
  if (!Array.isArray(flags)) return false;
  return flags.some((flag) => {
    const d = parseDay(String(flag));
    return d !== null && sameDay(d, day);
  });
}

const weekdayTitle = (day, index) => {
  const date = localDate(day).toLocaleDateString([], { weekday: 'long', month: 'long', day: 'numeric' });
  return index === 0 ? `Today, ${date}` : index === 1 ? `Tomorrow, ${date}` : date;
};

// One entry as a line of the display: its time, title and members (each member's colour as a mark).
function entryLine(entry, family, extra = null) {
  const who = whoOf(entry, family);
  const line = el('li', { className: 'entry' },
    el('span', { className: 'time' }, textOf(entry.StartTime)),
    el('span', { className: 'what' }, textOf(entry.EventName)),
    who.length ? el('span', { className: 'who' }, who.map((m) => m.name).join(', ')) : null,
    extra);
  const colour = who.length === 1 ? who[0].color : '';
  if (colour) line.style.borderLeftColor = colour;
  return line;
}

// The display's own rotation panel: every member's entries of the seven days from today.
async function weekAhead(family) {
  const days = await familyDays(family, today(), 7);
  return el('div', { className: 'week-ahead' }, days.map(({ day, entries }, i) =>
    el('section', { className: 'week-day' }, el('h3', {}, weekdayTitle(day, i)),
      entries.length
        ? el('ul', {}, sortByTime(entries).map((e) => entryLine(e, family, isChore(e) ? el('span', { className: 'tag' }, 'chore') : null)))
        : el('p', { className: 'quiet' }, 'Nothing planned.'))));
}

// Today: the day's chores with who has done them, then its other entries.
async function todayPanel(family) {
  const [{ day, entries }] = await familyDays(family, today(), 1);
  const chores = sortByTime(entries.filter(isChore));
  const others = sortByTime(entries.filter((e) => !isChore(e)));
  const choreLine = (entry) => {
    const marks = whoOf(entry, family).map((m) => {
      const done = doneBy(entry, m.name, day);
      return el('span', { className: done ? 'mark done' : 'mark open' }, `${m.name} ${done ? '✓ done' : 'to do'}`);
    });
    return entryLine(entry, family, el('span', { className: 'marks' }, marks));
  };
  return [
    el('h3', {}, 'Today\'s chores'),
    chores.length ? el('ul', { className: 'chores' }, chores.map(choreLine)) : el('p', { className: 'quiet' }, 'No chores today.'),
    el('h3', {}, 'Today'),
    others.length ? el('ul', {}, others.map((e) => entryLine(e, family))) : el('p', { className: 'quiet' }, 'Nothing else planned.'),
  ];
}

export async function render(root) {
  useStyles();
  const timers = new Set();
  let stopped = false;
  const later = (ms, fn) => {
    const id = setTimeout(() => { timers.delete(id); if (!stopped) fn(); }, ms);
    timers.add(id);
  };

  const stage = el('div', { className: 'display-stage' });
  const exit = el('a', { className: 'display-exit', href: '#/month', title: 'Leave the display', 'aria-label': 'Leave the display' }, '×');
  const hint = el('p', { className: 'display-hint' }, 'Click for full screen');
  const screen = el('div', { className: 'display-screen', id: 'display' }, el('h1', { className: 'display-title' }, 'Family display'),
    stage, exit, hint);
  root.append(screen);
  screen.addEventListener('click', (event) => {
    if (event.target === exit || document.fullscreenElement || !screen.requestFullscreen) return;
    screen.requestFullscreen().then(() => hint.remove()).catch(() => {});
  });

  const [panels, family] = await Promise.all([layoutPanels(), familyMembers().catch(() => [])]);
  if (stopped) return undefined;

  // Placing the panels: the layout's own pixels, the whole stage scaled to the window.
  const layout = panels.length ? panels : [{ id: 'rotation', left: 0, top: 0, width: 1024, height: 768, z: 1 }];
  const stageWidth = Math.max(...layout.map((p) => p.left + p.width));
  const stageHeight = Math.max(...layout.map((p) => p.top + p.height));
  stage.style.width = stageWidth + 'px';
  stage.style.height = stageHeight + 'px';
  const fit = () => {
    const fitted = Math.min(screen.clientWidth / stageWidth, screen.clientHeight / stageHeight);
    const scale = fitted > 0 ? fitted : 1;
    const left = Math.max(0, (screen.clientWidth - stageWidth * scale) / 2);
    stage.style.transform = `translateX(${left}px) scale(${scale})`;
  };
  const largest = layout.reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a));
  const areas = new Map();
  for (const p of layout) {
    const area = el('section', { className: 'display-panel', id: 'panel-' + p.id });
    Object.assign(area.style, { left: p.left + 'px', top: p.top + 'px', width: p.width + 'px', height: p.height + 'px',
                                zIndex: String(p.z) });
    stage.append(area);
    areas.set(p === largest ? 'rotation' : p.id, area);
  }
  fit();
  window.addEventListener('resize', fit);

  startRotation(areas.get('rotation'));
  for (const [id, area] of areas) {
    if (id === 'rotation') continue;
    if (id === 'familyPanel') showFamily(area);
    else if (id === 'weatherPanel') showWeather(area, '');
    else if (id === 'dayPlannerPanel') showToday(area);
    else showClock(area);
  }

  // The rotation: the screen-saver handler's topics in the order it names them, each for its own time,
  // and after each round of them the display's own panel of the week ahead. A topic with nothing to
  // show here (no picture, an outside page, a program to start) is passed over at once. A round ends
  // when a topic comes up a second time (the play list wrapped around) or the service cannot build one.
  function startRotation(area) {
    area.classList.add('rotation');
    const caption = el('h2', { className: 'caption', id: 'display-caption' });
    const body = el('div', { className: 'panel-body', id: 'display-body' });
    area.append(caption, body);
    let shown = 0;
    let round = new Set();
    const show = (title, nodes, topic) => {
      caption.textContent = title;
      body.replaceChildren(...[nodes].flat());
      area.dataset.topic = topic;
      area.dataset.shown = String(++shown);
    };
    const ownPanel = async (then) => {
      round = new Set();
      let nodes;
      try {
        nodes = await weekAhead(family);
      } catch (error) {
        nodes = el('p', { className: 'quiet' }, `The calendar could not be read: ${error.message}`);
      }
      if (stopped) return;
      show('The week ahead', nodes, 'week');
      later(DEFAULT_MS, then);
    };
    const turn = async (topic, subtopic) => {
      const key = topic + '\n' + subtopic;
      if (round.has(key) || round.size >= MAX_ROUND) {
        ownPanel(() => turn(topic, subtopic));
        return;
      }
      round.add(key);
      let record;
      try {
        record = await request(SCREEN_SAVER, 'getDisplayPanel', topic, subtopic);
      } catch {
        record = false;
      }
      if (stopped) return;
      if (!Array.isArray(record) || record.length < 5) {
        ownPanel(() => turn('', ''));  // then start again from the first topic
        return;
      }
      const [nextTopic, nextSubtopic, content, time, title, kind] = record;
      const next = () => turn(String(nextTopic ?? ''), String(nextSubtopic ?? ''));
      const panel = kind === 'App' || kind === 'bookmarks' ? null : panelFragment(String(content ?? ''));
      if (!panel || panel.empty) {
        next();
        return;
      }
      show(String(title ?? ''), panel.fragment, topic || 'first');
      later(displayTime(time), next);
    };
    turn('', '');
  }

  function showFamily(area) {
    area.classList.add('family');
    area.append(...family.map(({ name, color }) => {
      const chip = el('span', { className: 'member' }, name);
      if (color) chip.style.borderColor = color;
      return chip;
    }));
  }

  // The weather box walks the forecast periods: each answer names the period to show next. It is
  // shown once the weather feed has given it a forecast picture; until then (the bundled file's
  // placeholder forecast) its place stays dark.
  async function showWeather(area, period) {
    const answer = await request(LAYOUT, 'getDisplayPanel', 'weather', period).catch(() => false);
    if (stopped) return;
    const panel = Array.isArray(answer) && answer.length >= 3 ? panelFragment(String(answer[2])) : null;
    area.classList.add('weather');
    area.hidden = !panel || panel.pictures === 0;
    if (!area.hidden) area.replaceChildren(panel.fragment);
    later(WEATHER_MS, () => showWeather(area, panel ? String(answer[1] ?? '') : ''));
  }

  async function showToday(area) {
    area.classList.add('planner');
    let nodes;
    try {
      nodes = await todayPanel(family);
    } catch (error) {
      nodes = [el('h3', {}, 'Today'), el('p', { className: 'quiet' }, `The calendar could not be read: ${error.message}`)];
    }
    if (stopped) return;
    area.replaceChildren(...nodes);
    later(PLANNER_MS, () => showToday(area));
  }
  function showClock(area) {
    area.classList.add('clock');
    const tick = () => {
      const now = new Date();
      area.replaceChildren(
        el('div', { className: 'time' }, now.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })),
        el('div', { className: 'date' }, now.toLocaleDateString([], { weekday: 'long', month: 'long', day: 'numeric' })));
      later(CLOCK_MS, tick);
    };
    tick();
  }

  return () => {
    stopped = true;
    for (const id of timers) clearTimeout(id);
    timers.clear();
    window.removeEventListener('resize', fit);
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  };
}
