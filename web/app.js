// The page router and the shell around the pages. A location hash "#/name/arg1/arg2" shows the page
// module ./pages/name.js in #page.
//
// A page module exports `async function render(root, args)`: root is an emptied element that the page
// owns until the next route; args are the hash's further parts, decoded. render may return a function,
// called before the next page is shown (to stop timers and the like).
//
// A family that has not been set up yet (no primary set-up page saved) is sent to the set-up pages,
// whatever route it asked for; the check runs once the page is drawn, so it does not delay it.
import { request } from './xmlrpc.js';
import { SETUP } from './service.js';
import { currentMember, el, familyMembers, setCurrentMember, showError } from './ui.js';

const pages = ['setup', 'month', 'day', 'chores', 'lists', 'contacts', 'settings', 'display'];
const defaultPage = 'month';

let leave = null;
let shown = 0;
// Once the household is known to exist it stays so; the check is not repeated.
let householdKnown = false;

async function householdExists() {
  if (householdKnown) return true;
  const detail = await request(SETUP, 'getPageDetails', 'familyinfo');
  householdKnown = detail !== null && typeof detail === 'object' && Array.isArray(detail.UserArr) &&
      detail.UserArr.length > 0;
  // For styles and tests: whether the family is set up ("yes"/"no"), once known.
  document.body.dataset.household = householdKnown ? 'yes' : 'no';
  return householdKnown;
}

function markNav(page) {
  for (const link of document.querySelectorAll('#nav a')) {
    if (link.getAttribute('href') === `#/${page}`) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
}

async function show() {
  const [name, ...args] = location.hash.replace(/^#\/?/, '').split('/').map(decodeURIComponent);
  const page = pages.includes(name) ? name : defaultPage;
  const ticket = ++shown;
  if (leave) {
    const previous = leave;
    leave = null;
    previous();
  }
  const root = document.getElementById('page');
  root.replaceChildren();
  document.body.dataset.page = page;
  markNav(page);
  const module = await import(`./pages/${page}.js`);
  if (ticket !== shown) return;  // another route was chosen while the module loaded
  try {
    const done = await module.render(root, args);
    if (typeof done === 'function') {
      if (ticket === shown) leave = done;
      else done();
    }
  } catch (error) {
    if (ticket === shown) showError(root, error);
  } finally {
    // Asked after the page is drawn, so that it does not hold up the page's own first answer.
    if (page !== 'setup') {
      householdExists().then((exists) => {
        if (!exists && ticket === shown) location.replace('#/setup');
      }, () => {});  // unreachable service: the page itself says so
    }
  }
}

// The member chooser of the navigation bar ("who is looking"): hidden until the family has members.
// It and the calendar pages' chooser are views of the one choice in ui.js (currentMember); a choice
// made on a page reaches it through the window event "memberchange".
async function fillMemberChooser() {
  const chooser = document.getElementById('member');
  if (!chooser) return;
  let members = [];
  try {
    members = await familyMembers();
  } catch {
    // no members to offer while the service cannot be reached
  }
  const current = currentMember();
  chooser.replaceChildren(el('option', { value: '' }, 'Everyone'),
      ...members.map((m) => el('option', { value: m.name, selected: m.name === current }, m.name)));
  chooser.closest('label').hidden = members.length === 0;
}

document.getElementById('member')?.addEventListener('change', (event) => setCurrentMember(event.target.value));
window.addEventListener('memberschange', fillMemberChooser);
window.addEventListener('memberchange', () => {
  const chooser = document.getElementById('member');
  if (!chooser) return;
  chooser.value = currentMember() ?? '';
  if (chooser.selectedIndex < 0) chooser.value = '';  // a name that is no longer a member: everyone
});
window.addEventListener('hashchange', show);
show().finally(fillMemberChooser);
