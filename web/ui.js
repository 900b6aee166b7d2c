// DOM helpers shared by the pages. Everything a family typed goes into the page as text; only markup
// the service renders for display is inserted as HTML, through markup().
import { request } from './xmlrpc.js';
import { LAYOUT } from './service.js';

// A new element: attrs are set as properties when the element has one (className, value, onclick,
// ...), else as attributes; strings among children become text nodes.
export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null) continue;
    if (key in node) node[key] = value;
    else node.setAttribute(key, value);
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

// Puts HTML that the service rendered for display (month page, day planner, panels) into container
// (an element, or a template's content). The markup's inline handlers (onclick=..., which the page's
// Content-Security-Policy refuses, one console error each) arrive as data attributes instead
// (data-onclick="f(1)"), for the pages' click dispatchers to read; see renameHandlers.
// prepare(fragment), when given, may change the parsed markup before it is inserted.
export function markup(container, html, prepare) {
  const template = document.createElement('template');
  template.innerHTML = renameHandlers(html);
  if (prepare) prepare(template.content);
  const target = container instanceof HTMLTemplateElement ? container.content : container;
  target.replaceChildren(template.content);
  return container;
}

// html with the inline handler attributes of its tags renamed: onclick=... becomes data-onclick=...,
// everything else unchanged. Done on the text because the browser checks a handler attribute against
// the page's policy as soon as it parses one, in an inert template or a parsed document too. The
// scan follows the HTML tokenizer's rules for start tags: a tag opens with "<" and a letter; an
// attribute name ends at blank, "/", ">" or "="; a value is quoted or runs to a blank or ">".
export function renameHandlers(html) {
  const text = String(html ?? '');
  const n = text.length;
  const blank = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
  let out = '';
  let i = 0;
  while (i < n) {
    const lt = text.indexOf('<', i);
    if (lt < 0 || lt + 1 >= n) {
      out += text.slice(i);
      break;
    }
    out += text.slice(i, lt + 1);
    i = lt + 1;
    if (!/[A-Za-z]/.test(text[i])) continue;  // an end tag, a comment, a lone "<"
    while (i < n && !blank(text[i]) && text[i] !== '/' && text[i] !== '>') out += text[i++];  // the tag's name
    while (i < n && text[i] !== '>') {
      if (blank(text[i]) || text[i] === '/') {
        out += text[i++];
        continue;
      }
      let end = i + 1;  // a name may begin with "="
      while (end < n && !blank(text[end]) && text[end] !== '/' && text[end] !== '>' && text[end] !== '=') end++;
      const name = text.slice(i, end);
      out += /^on/i.test(name) ? `data-${name}` : name;
      i = end;
      let at = i;
      while (at < n && blank(text[at])) at++;
      if (text[at] !== '=') continue;
      at++;
      while (at < n && blank(text[at])) at++;
      if (text[at] === '"' || text[at] === "'") {
        const close = text.indexOf(text[at], at + 1);
        end = close < 0 ? n : close + 1;
      } else {
        end = at;
        while (end < n && !blank(text[end]) && text[end] !== '>') end++;
      }
      out += text.slice(i, end);
      i = end;
    }
  }
  return out;
}

// Long HTML answers come as a list of consecutive pieces; a short one may come as one text.
export function joinPieces(answer) {
  if (Array.isArray(answer)) return answer.join('');
  return typeof answer === 'string' ? answer : '';
}

// A labelled form field: <label><span>text</span>control</label>, so a click on the text focuses it.
export function field(text, control, hint) {
  return el('label', { className: 'field' }, el('span', { className: 'field-text' }, text), control,
      hint ? el('small', { className: 'hint' }, hint) : null);
}

// The message line of a page or form (role "status", or "alert" for errors): shows text, or hides
// itself for an empty text.
export function messageLine() {
  const line = el('p', { className: 'message', hidden: true });
  line.show = (text, isError = false) => {
    line.textContent = text;
    line.className = isError ? 'message error' : 'message';
    line.setAttribute('role', isError ? 'alert' : 'status');
    line.hidden = !text;
  };
  return line;
}

// Shows what went wrong in place of a page's content.
export function showError(root, error) {
  root.append(el('p', { className: 'error', role: 'alert' }, error?.message ?? String(error)));
}

// ---------------------------------------------------------------- dates as the service writes them

const pad2 = (n) => String(n).padStart(2, '0');

// "12/5/2026": the month/day/year text of the calendar's entries.
export function serviceDate(date) {
  return `${date.getMonth() + 1}/${date.getDate()}/${date.getFullYear()}`;
}

// "2026-12-05": a date input's value, and the day route's argument.
export function isoDay(date) {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

// The local date of "2026-12-05" or "12/5/2026"; null for anything else.
export function parseDay(text) {
  let m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(String(text ?? '').trim());
  let y, mo, d;
  if (m) [, y, mo, d] = m.map(Number);
  else if ((m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(String(text ?? '').trim()))) [, mo, d, y] = m.map(Number);
  else return null;
  const date = new Date(y, mo - 1, d);
  return date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

// "9:30a", "12:00p": the twelve-hour time texts of the calendar, from "09:30" (a time input's value).
export function serviceTime(hhmm) {
  const m = /^(\d{1,2}):(\d{2})/.exec(hhmm ?? '');
  if (!m) return '';
  const h = Number(m[1]);
  return `${h % 12 === 0 ? 12 : h % 12}:${m[2]}${h < 12 ? 'a' : 'p'}`;
}

// "09:30" (a time input's value) from a time as people and the service write it: "9:30a", "9a",
// "930p", "9:30 p.m.", "12:15A", or twenty-four-hour "21:30"; '' when it is no time.
export function inputTime(text) {
  const m = /^\s*(\d{1,2})(?::?(\d{2}))?\s*(?:([ap])\.?\s*(?:m\.?)?)?\s*$/i.exec(String(text ?? ''));
  if (!m) return '';
  const half = m[3]?.toLowerCase();
  if (!half && m[2] === undefined) return '';  // a bare number is no time
  let h = Number(m[1]);
  const min = m[2] ?? '00';
  if (Number(min) > 59) return '';
  if (half) {
    if (h > 12) return '';
    h = (h % 12) + (half === 'p' ? 12 : 0);
  }
  return h < 24 ? `${pad2(h)}:${min}` : '';
}

// Adds a page group's style sheet (under /app/) to the document once.
export function useStyleSheet(id, href) {
  if (document.getElementById(id)) return;
  document.head.append(el('link', { id, rel: 'stylesheet', href }));
}

// ---------------------------------------------------------------- the family

let membersAnswer = null;

// The family's members in the household's order: [{name, lastName, dob, icon, color}], [] before the
// family is set up. Asked once per page load; forgetMembers() after a change of the members.
export function familyMembers() {
  membersAnswer ??= request(LAYOUT, 'getFamilyUsers').then(
      (rows) => (Array.isArray(rows) ? rows : []).map(([name, lastName, dob, icon, color]) =>
          ({ name: String(name), lastName, dob, icon, color })),
      (error) => {
        membersAnswer = null;
        throw error;
      });
  return membersAnswer;
}

export function forgetMembers() {
  membersAnswer = null;
  window.dispatchEvent(new Event('memberschange'));
}

// The member this browser works for (kept in the browser, chosen in the navigation bar); null when
// none is chosen. Pages that show one member's things (address book, reminders) start with this one
// and hear of a change through the window event "memberchange".
const kCurrentMemberKey = 'domivo.currentMember';
let chosenHere = null;  // the choice when the browser keeps no storage for the page

export function currentMember() {
  try {
    return localStorage.getItem(kCurrentMemberKey) ?? chosenHere;
  } catch {
    return chosenHere;
  }
}

export function setCurrentMember(name) {
  chosenHere = name || null;
  try {
    if (name) localStorage.setItem(kCurrentMemberKey, name);
    else localStorage.removeItem(kCurrentMemberKey);
  } catch {
    // storage turned off: the choice lasts while the page is open
  }
  window.dispatchEvent(new CustomEvent('memberchange', { detail: name }));
}
