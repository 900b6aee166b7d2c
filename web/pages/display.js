// The display page.
import { el } from '../ui.js';

export async function render(root, args) {
  root.append(el('h1', {}, 'display'));
}
