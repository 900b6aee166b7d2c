// The pages' shared helpers that need no page: dates and times between the forms' inputs and the texts
// the calendar keeps, and the joining of long HTML answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { inputTime, isoDay, parseDay, serviceDate, serviceTime } from '../../web/dates.js';
import { joinPieces, renameHandlers } from '../../web/ui.js';

test('days go between date inputs and the calendar\'s month/day/year texts', () => {
  const cases = [
    ['2026-12-05', '12/5/2026', '2026-12-05'],
    ['12/16/1990', '12/16/1990', '1990-12-16'],
    [' 1/2/2027 ', '1/2/2027', '2027-01-02'],
    ['2024-02-29', '2/29/2024', '2024-02-29'],
  ];
  for (const [text, service, iso] of cases) {
    const day = parseDay(text);
    assert.ok(day, text);
    assert.equal(serviceDate(day), service, text);
    assert.equal(isoDay(day), iso, text);
  }
  for (const bad of ['', null, undefined, '2025-02-29', '13/1/2026', '2026-12', 'soon', '12/5/26']) {
    assert.equal(parseDay(bad), null, String(bad));
  }
});

test('times go between time inputs and the calendar\'s twelve-hour texts', () => {
  const cases = [
    ['00:00', '12:00a'], ['00:30', '12:30a'], ['09:05', '9:05a'], ['11:59', '11:59a'],
    ['12:00', '12:00p'], ['13:45', '1:45p'], ['23:59', '11:59p'],
  ];
  for (const [input, text] of cases) {
    assert.equal(serviceTime(input), text, input);
    assert.equal(inputTime(text), input, text);
  }
  const read = [['9:30 AM', '09:30'], ['9:30 p.m.', '21:30'], ['21:30', '21:30'], ['12:15A', '00:15'],
    ['', ''], [undefined, ''], ['noon', ''], ['25:00', ''], ['9:30x', '']];
  for (const [text, input] of read) assert.equal(inputTime(text), input, String(text));
  assert.equal(serviceTime(''), '');
});

test('long HTML answers are joined from their pieces', () => {
  assert.equal(joinPieces(['<b>', 'x', '</b>']), '<b>x</b>');
  assert.equal(joinPieces('<p>one</p>'), '<p>one</p>');
  assert.equal(joinPieces(false), '');
});

test('inline handlers of the service\'s markup become data attributes, in tags only', () => {
  const cases = [
    ['<table id=events onclick=getSeldate("3/8/2027") >', '<table id=events data-onclick=getSeldate("3/8/2027") >'],
    ['<tr style="cursor:hand"  onmouseover=setColor(this,"PP") onmouseout=setColor(this,"N")  onclick=javascript:showOptionMenu(this,1.5,"SimpleEntry") name=0 class="PopLink">',
      '<tr style="cursor:hand"  data-onmouseover=setColor(this,"PP") data-onmouseout=setColor(this,"N")  data-onclick=javascript:showOptionMenu(this,1.5,"SimpleEntry") name=0 class="PopLink">'],
    ['<input type=text id="quickadd" ONKEYPRESS=MakePopModal("3/8/2027") tabindex="10">',
      '<input type=text id="quickadd" data-ONKEYPRESS=MakePopModal("3/8/2027") tabindex="10">'],
    ['<input type = checkbox  name = check0 id=1.5 onclick=setCompleted(this,",ann,bob")>',
      '<input type = checkbox  name = check0 id=1.5 data-onclick=setCompleted(this,",ann,bob")>'],
    ['<input onKeyPress="updateFlag(\'0\')" value="a onclick=x>b">', '<input data-onKeyPress="updateFlag(\'0\')" value="a onclick=x>b">'],
    ['<font>onclick=x is text</font> 1 < 2 <b title=\'on\' online>', '<font>onclick=x is text</font> 1 < 2 <b title=\'on\' data-online>'],
    ['<div/onclick=f()>', '<div/data-onclick=f()>'],
    ['<!-- <a> --></td>', '<!-- <a> --></td>'],
    ['', ''],
    ['<', '<'],
    ['<a onclick', '<a data-onclick'],
  ];
  for (const [html, expected] of cases) assert.equal(renameHandlers(html), expected, html);
});
