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

// Long HTML answers come as a list of consecutive pieces; a short one may come as one text. Anything
// else is no markup: '' or, when what names the markup asked for, an error that says so.
export function joinPieces(answer, what) {
  if (Array.isArray(answer)) return answer.join('');
  if (typeof answer === 'string') return answer;
  if (what) throw new Error(`The service could not build ${what}.`);
  return '';
}

// A value of a service's answer as the page shows it: the service answers nothing (false) or nil for
// a field a record does not have, and neither is text to show.
export function shownText(value) {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

// A labelled form field: <label><span>text</span>control</label>, so a click on the text focuses it.
export function field(text, control, hint) {
  return el('label', { className: 'field' }, el('span', { className: 'field-text' }, text), control,
      hint ? el('small', { className: 'hint' }, hint) : null);
}

// A message for the status line made next: a change that draws its page again reports on the new
// page's line.
let carried = '';

// The status line of a page or form: what the last action did (role "status"), or what went wrong
// (role "alert", class "error"); hidden while it has nothing to say. show(text, isError) changes it,
// later(text) hands text to the next status line made, which starts out showing it.
export function statusLine() {
  const line = el('p', { className: 'status', role: 'status', hidden: true });
  line.show = (text, isError = false) => {
    line.textContent = text;
    line.className = isError ? 'status error' : 'status';
    line.setAttribute('role', isError ? 'alert' : 'status');
    line.hidden = !text;
  };
  line.later = (text) => {
    carried = text;
  };
  if (carried) {
    line.show(carried);
    carried = '';
  }
  return line;
}

// Shows what went wrong in place of a page's content.
export function showError(root, error) {
  root.append(el('p', { className: 'error', role: 'alert' }, error?.message ?? String(error)));
}

// Adds a page group's style sheet (under /app/) to the document once.
export function useStyleSheet(id, href) {
  if (document.getElementById(id)) return;
  document.head.append(el('link', { id, rel: 'stylesheet', href }));
}

// ---------------------------------------------------------------- the family

// The one reader of the family's members. Pages take the members from here, as
// [{name, lastName, dob, icon, color}] in the household's order, every field a text (color '' for a
// member who chose none); what a page makes of them (the calendar's colours, the names alone) is its
// own view of this answer.
const kMembersKey = 'domivo.family';
let membersAnswer = null;

// The members, [] before the family is set up. Asked once per page load (forgetMembers() after a
// change of the members), and kept for this browser tab (knownMembers).
export function familyMembers() {
  membersAnswer ??= request(LAYOUT, 'getFamilyUsers').then(
      (rows) => {
        const members = (Array.isArray(rows) ? rows : []).filter(Array.isArray).map(
            ([name, lastName, dob, icon, color]) =>
                ({ name: shownText(name), lastName: shownText(lastName), dob: shownText(dob), icon: shownText(icon),
                  color: shownText(color) }));
        try {
          sessionStorage.setItem(kMembersKey, JSON.stringify(members));
        } catch {
          // not kept: the next page load waits for the answer
        }
        return members;
      },
      (error) => {
        membersAnswer = null;
        throw error;
      });
  return membersAnswer;
}

// The members as this tab last read them, or null: lets a page draw before the fresh answer comes
// (and check that answer afterwards).
export function knownMembers() {
  try {
    const members = JSON.parse(sessionStorage.getItem(kMembersKey));
    return Array.isArray(members) && members.length > 0 ? members : null;
  } catch {
    return null;
  }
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
