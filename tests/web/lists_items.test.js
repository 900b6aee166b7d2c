// What the Lists page reads from a list item: the quantity in front of its title, and its tick in the
// completion map.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { splitQuantity, tickDates } from '../../web/pages/lists_items.js';

test('a quantity in front of a title is set apart; a number that is the title or a word is not', () => {
  const cases = [
    ['2 milk', '2', 'milk'], ['1.5 kg apples', '1.5 kg', 'apples'], ['3x eggs', '3x', 'eggs'],
    ['500g flour', '500g', 'flour'], ['2 x milk', '2 x', 'milk'], ['  2   milk ', '2', 'milk'],
    ['3 eggs', '3', 'eggs'], ['7up', '', '7up'], ['2026', '', '2026'], ['Milk 2', '', 'Milk 2'],
    ['', '', ''], [false, '', ''],
  ];
  for (const [title, quantity, name] of cases) assert.deepEqual(splitQuantity(title), { quantity, name }, String(title));
});

test('an item is ticked while a member\'s completion list holds a date', () => {
  const cases = [
    [undefined, []], [false, []], [{}, []], [{ ann: ['false'] }, []], [{ ann: [] }, []], [{ ann: 'x' }, []],
    [{ ann: ['false', '01/02/2027'], bob: ['false'] }, [['ann', ['01/02/2027']]]],
    [{ ann: ['1/2/2027'], bob: ['1/1/2027', '1/2/2027'] }, [['ann', ['1/2/2027']], ['bob', ['1/1/2027', '1/2/2027']]]],
  ];
  for (const [map, dates] of cases) assert.deepEqual(tickDates({ CompletedFlag: map }), dates, JSON.stringify(map));
});
