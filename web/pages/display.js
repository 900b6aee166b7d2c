// The screen-saver display for a wall screen or an old tablet. The page lays out the layout manager's
// panels for the screen's width, scaled to fill the window, and shows in the largest of them the
// rotation the screen-saver handler drives: each answer names the topic to ask for next and how long
// to show this one. A click asks the browser for full screen; the navigation is hidden on this page.
// Route: #/display.
import { el, markup } from '../ui.js';
import { request } from '../xmlrpc.js';
import { LAYOUT, RENDER, SCREEN_SAVER, members, useStyles } from './household.js';

// Display times (ms). A panel answering 0 or no time is shown for the default time; the floor keeps a
// mistaken short time in a topic file from turning the display into a stream of requests.
const DEFAULT_MS = 20000;
const MIN_MS = 1000;
const RETRY_MS = 20000;   // after a topic the service could not build
const WEATHER_MS = 30000;
const CLOCK_MS = 10000;
const PLANNER_MS = 300000;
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

// The service's panel markup as a fragment ready to insert: scripts dropped (they may not run on this
// page anyway) and pictures pointed at the picture route. Parsed in an inert template first, so the
// browser fetches nothing before the addresses are right.
function panelFragment(html) {
  const template = document.createElement('template');
  markup(template, html);
  for (const script of template.content.querySelectorAll('script')) script.remove();
  for (const img of template.content.querySelectorAll('img[src]')) img.setAttribute('src', pictureAddress(img.getAttribute('src')));
  return template.content;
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

export async function render(root) {
  useStyles();
  const timers = new Set();
  let stopped = false;
  const later = (ms, fn) => {
    const id = setTimeout(() => { timers.delete(id); if (!stopped) fn(); }, ms);
    timers.add(id);
  };

  const stage = el('div', { className: 'display-stage' });
  const exit = el('a', { className: 'display-exit', href: '#/month', title: 'Leave the display' }, '×');
  const hint = el('p', { className: 'display-hint' }, 'Click for full screen');
  const screen = el('div', { className: 'display-screen', id: 'display' }, stage, exit, hint);
  root.append(screen);
  screen.addEventListener('click', (event) => {
    if (event.target === exit || document.fullscreenElement || !screen.requestFullscreen) return;
    screen.requestFullscreen().then(() => hint.remove()).catch(() => {});
  });

  const [panels, family] = await Promise.all([layoutPanels(), members().catch(() => [])]);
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
    const area = el('div', { className: 'display-panel', id: 'panel-' + p.id });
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
    else if (id === 'dayPlannerPanel') showPlanner(area);
    else showClock(area);
  }

  // The screen-saver rotation: ask for a topic, show its panel for its time, ask for the next.
  function startRotation(area) {
    area.classList.add('rotation');
    const caption = el('h2', { className: 'caption', id: 'display-caption' });
    const body = el('div', { className: 'panel-body', id: 'display-body' });
    area.append(caption, body);
    let shown = 0;
    const turn = async (topic, subtopic) => {
      let record;
      try {
        record = await request(SCREEN_SAVER, 'getDisplayPanel', topic, subtopic);
      } catch {
        record = false;
      }
      if (stopped) return;
      if (!Array.isArray(record) || record.length < 5) {
        later(RETRY_MS, () => turn('', ''));  // start again from the first topic
        return;
      }
      const [nextTopic, nextSubtopic, content, time, title, kind] = record;
      caption.textContent = String(title ?? '');
      if (kind === 'App') {
        body.replaceChildren(el('p', { className: 'hint' }, 'This topic starts a program on the computer and is not shown here.'));
      } else {
        body.replaceChildren(panelFragment(String(content ?? '')));
      }
      area.dataset.shown = String(++shown);
      later(displayTime(time), () => turn(String(nextTopic ?? ''), String(nextSubtopic ?? '')));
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

  // The weather box walks the forecast periods: each answer names the period to show next.
  async function showWeather(area, period) {
    const answer = await request(LAYOUT, 'getDisplayPanel', 'weather', period).catch(() => false);
    if (stopped) return;
    if (Array.isArray(answer) && answer.length >= 3) {
      area.classList.add('weather');
      area.replaceChildren(panelFragment(String(answer[2])));
      later(WEATHER_MS, () => showWeather(area, String(answer[1] ?? '')));
    }
  }

  async function showPlanner(area) {
    const names = family.map((m) => m.name);
    const colors = family.map((m) => m.color || 'black');
    const day = (d) => [names, String(d.getDate()), String(d.getMonth() + 1), String(d.getFullYear())];
    const now = new Date();
    const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    const answer = names.length
      ? await request(RENDER, 'getDayPlannerDisplay', day(now), day(tomorrow), names, colors).catch(() => false)
      : false;
    if (stopped) return;
    area.classList.add('planner');
    area.replaceChildren(el('h3', {}, 'Today'));
    const today = answer && typeof answer === 'object' && typeof answer['0'] === 'string' ? panelFragment(answer['0']) : null;
    if (today && today.querySelector('tr')) area.append(today);
    else area.append(el('p', { className: 'hint' }, 'Nothing planned.'));
    later(PLANNER_MS, () => showPlanner(area));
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
