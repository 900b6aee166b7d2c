// The page router. A location hash "#/name/arg1/arg2" shows the page module ./pages/name.js in #page.
//
// A page module exports `async function render(root, args)`: root is an emptied element that the page
// owns until the next route; args are the hash's further parts, decoded. render may return a function,
// called before the next page is shown (to stop timers and the like).
const pages = ['setup', 'month', 'day', 'lists', 'contacts', 'settings', 'display'];
const defaultPage = 'month';

let leave = null;
let shown = 0;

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
  const module = await import(`./pages/${page}.js`);
  if (ticket !== shown) return;  // another route was chosen while the module loaded
  try {
    const done = await module.render(root, args);
    if (typeof done === 'function') {
      if (ticket === shown) leave = done;
      else done();
    }
  } catch (error) {
    if (ticket !== shown) return;
    const p = document.createElement('p');
    p.className = 'error';
    p.textContent = error.message;
    root.append(p);
  }
}

window.addEventListener('hashchange', show);
show();
