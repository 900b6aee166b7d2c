// DOM helpers shared by the pages. Everything a family typed goes into the page as text; only markup
// the service renders for display is inserted as HTML, through markup().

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

// Puts HTML that the service rendered for display (month page, day planner, panels) into container.
export function markup(container, html) {
  container.innerHTML = html;
  return container;
}
