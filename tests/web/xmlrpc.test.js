// The web app's XML-RPC client: its codec on tables of values and documents, and whole calls against a
// real HTTP server on loopback.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { inspect } from 'node:util';

import { createClient, decodeResponse, encodeCall, Fault, ParseError } from '../../web/xmlrpc.js';

const response = (inner) => `<?xml version="1.0"?><methodResponse><params><param>${inner}</param></params></methodResponse>`;
const faultResponse = (code, text) => response('').replace('<params><param></param></params>',
    `<fault><value><struct><member><name>faultCode</name><value><int>${code}</int></value></member>` +
    `<member><name>faultString</name><value><string>${text}</string></value></member></struct></value></fault>`);

// The one <value> of a call's one parameter, as written.
function writtenValue(v) {
  const m = /<param>(.*)<\/param>/s.exec(encodeCall('m', [v]));
  return m[1];
}

test('values read back as they were written', () => {
  const cases = [
    0, -1, 2147483647, -2147483648, 2147483648, Number.MAX_SAFE_INTEGER, -Number.MAX_SAFE_INTEGER,
    2n ** 62n, -(2n ** 63n), 0.5, -1e-300, 1.7976931348623157e308, 0.1 + 0.2, 1e21, NaN, Infinity, -Infinity,
    '', ' ', 'plain', '<b>&amp; "quotes" \'apostrophes\' ]]> </b>', 'line\r\nends\rand\nfeeds', 'tab\tand ünïcödé 😀',
    true, false, null,
    new Date(2026, 11, 15, 20, 8, 59),
    new Uint8Array([]), new Uint8Array([0, 1, 2, 253, 254, 255]), new Uint8Array(70000).map((_, i) => i * 7),
    [], [1, 'two', [3, [4.5]], null], {}, { a: 1, 'b c': ['x', { '<&>': false }] },
  ];
  for (const v of cases) {
    assert.deepEqual(decodeResponse(response(writtenValue(v))), v, inspect(v));
  }
  // A member named "__proto__" is kept as a member and does not change the object's prototype.
  const odd = decodeResponse(response('<value><struct><member><name>__proto__</name><value>x</value></member></struct></value>'));
  assert.equal(Object.getPrototypeOf(odd), Object.prototype);
  assert.deepEqual(Object.entries(odd), [['__proto__', 'x']]);
});

test('values are written in the forms the service reads', () => {
  const cases = [
    [7, '<value><int>7</int></value>'],
    [-2147483649, '<value><i8>-2147483649</i8></value>'],
    [12n, '<value><i8>12</i8></value>'],
    [2.5, '<value><double>2.5</double></value>'],
    [NaN, '<value><double>nan</double></value>'],
    [-Infinity, '<value><double>-inf</double></value>'],
    ['a<b>&c\rd', '<value><string>a&lt;b&gt;&amp;c&#13;d</string></value>'],
    [true, '<value><boolean>1</boolean></value>'],
    [null, '<value><nil/></value>'],
    [undefined, '<value><nil/></value>'],
    [new Date(2026, 0, 2, 3, 4, 5), '<value><dateTime.iso8601>20260102T03:04:05</dateTime.iso8601></value>'],
    [new Uint8Array([104, 105]).buffer, '<value><base64>aGk=</base64></value>'],
    [['x'], '<value><array><data><value><string>x</string></value></data></array></value>'],
    [{ k: 1, gone: undefined }, '<value><struct><member><name>k</name><value><int>1</int></value></member></struct></value>'],
    [new Map([[5, 'five']]), '<value><struct><member><name>5</name><value><string>five</string></value></member></struct></value>'],
  ];
  for (const [v, xml] of cases) assert.equal(writtenValue(v), xml, inspect(v));
  assert.equal(encodeCall('a&b', []),
      '<?xml version="1.0"?>\n<methodCall><methodName>a&amp;b</methodName><params></params></methodCall>\n');
});

test('values that cannot be written are refused', () => {
  const cyclic = [];
  cyclic.push(cyclic);
  let deep = [];
  for (let i = 0; i < 100; i++) deep = [deep];
  const cases = [() => 1, Symbol('s'), new (class Thing {})(), new Date(NaN), 2n ** 63n, cyclic, deep, { f: () => 1 }];
  for (const v of cases) assert.throws(() => encodeCall('m', [v]), TypeError, inspect(v));
  assert.throws(() => encodeCall('m', 'not a list'), TypeError);
  // The same object twice, side by side, is no cycle.
  const shared = { a: 1 };
  assert.equal(decodeResponse(response(writtenValue([shared, shared])))[1].a, 1);
});

test('documents other writers send are read', () => {
  const cases = [
    ['<value>bare text</value>', 'bare text'],
    ['<value></value>', ''],
    ['<value><string/></value>', ''],
    ['<value> <i4> -12 </i4> </value>', -12],
    ['<value><int>+3</int></value>', 3],
    ['<value><i8>9223372036854775807</i8></value>', 9223372036854775807n],
    ['<value><double>1e3</double></value>', 1000],
    ['<value><double>.5</double></value>', 0.5],
    ['<value><double>-INF</double></value>', -Infinity],
    ['<value><boolean> 0 </boolean></value>', false],
    ['<value><string>&#65;&#x1F600;&quot;&apos;</string></value>', 'A😀"\''],
    ['<value><string><![CDATA[<not markup> & ]]>tail</string></value>', '<not markup> & tail'],
    ['<value><string>a<!-- note -->b</string></value>', 'ab'],
    ['<value><dateTime.iso8601>2026-12-15T20:08:59Z</dateTime.iso8601></value>', new Date(Date.UTC(2026, 11, 15, 20, 8, 59))],
    ['<value><dateTime.iso8601>20261215T21:08:59+01:00</dateTime.iso8601></value>', new Date(Date.UTC(2026, 11, 15, 20, 8, 59))],
    ['<value><base64>\n aGk=\n</base64></value>', new Uint8Array([104, 105])],
    ['<value><array><data>\n</data></array></value>', []],
    ['<value><struct>\n<member>\n<name>n</name>\n<value><int>1</int></value>\n</member>\n</struct></value>', { n: 1 }],
  ];
  for (const [inner, expected] of cases) assert.deepEqual(decodeResponse(response(inner)), expected, inner);
  // Line ends inside text are read as XML readers read them; a DOCTYPE and its subset are skipped.
  const doc = '\ufeff<!DOCTYPE methodResponse [<!ENTITY x "a>b">]>\r\n<methodResponse><params>' +
      '<param><value>a\r\nb\rc</value></param><param><value><nil/></value></param></params></methodResponse>';
  assert.deepEqual(decodeResponse(doc), ['a\nb\nc', null]);
  assert.deepEqual(decodeResponse('<methodResponse><params></params></methodResponse>'), []);
});

test('unreadable answers are refused with a ParseError', () => {
  const cases = [
    '', 'not xml', '<methodResponse>', '<methodResponse><params></methodResponse>',
    '<methodCall><params/></methodCall>', '<methodResponse/>',
    '<methodResponse><params/></methodResponse><extra/>', '<methodResponse><params/></methodResponse>trailing',
    response('<value><int>1.5</int></value>'), response('<value><int></int></value>'),
    response('<value><i8>9223372036854775808</i8></value>'), response('<value><boolean>yes</boolean></value>'),
    response('<value><double>1,5</double></value>'), response('<value><dateTime.iso8601>20261315T00:00:00</dateTime.iso8601></value>'),
    response('<value><base64>a?=</base64></value>'), response('<value><string>&nbsp;</string></value>'),
    response('<value><string>a & b</string></value>'), response('<value><string>&#0;</string></value>'),
    response('<value><unknown/></value>'), response('<value><int>1</int><int>2</int></value>'),
    response('<value><array></array></value>'), response('<value><array><data><int>1</int></data></array></value>'),
    response('<value><struct><member><value>x</value></member></struct></value>'),
    response('<value><struct><value/></struct></value>'),
    response('<value><string>x</value></string>'),
    response('<value>' + '<array><data><value>'.repeat(70) + '1' + '</value></data></array>'.repeat(70) + '</value>'),
    '<methodResponse><fault><value><struct></struct></value></fault></methodResponse>',
    faultResponse('1.5', 'x'),
  ];
  for (const doc of cases) assert.throws(() => decodeResponse(doc), ParseError, doc.slice(0, 200));
});

test('a fault answer is thrown as a Fault with its code and string', () => {
  assert.throws(() => decodeResponse(faultResponse(-32601, 'no such method &lt;x&gt;')),
      (e) => e instanceof Fault && e instanceof Error && e.code === -32601 && e.faultString === 'no such method <x>' &&
          e.message === 'no such method <x>');
});

// A loopback XML-RPC peer: answers each call with what answer(methodName, body, request) gives as
// [status, body].
async function withPeer(answer, body) {
  const seen = [];
  const server = http.createServer((req, res) => {
    let text = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => { text += chunk; });
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, type: req.headers['content-type'], body: text });
      const name = /<methodName>(.*?)<\/methodName>/.exec(text)?.[1];
      const [status, reply] = answer(name, text);
      res.writeHead(status, { 'Content-Type': 'text/xml' });
      res.end(reply);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const client = createClient({ url: `http://127.0.0.1:${server.address().port}/RPC2` });
    await body(client, seen);
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
}

test('calls go to a real HTTP peer and come back as values, faults and errors', async () => {
  await withPeer((name, text) => {
    switch (name) {
      case 'requestHandler': return [200, response('<value>ok</value>')];
      case 'echo': return [200, response(/<param>(.*)<\/param>/s.exec(text)[1])];
      case 'fails': return [200, faultResponse(4, 'it failed')];
      case 'broken': return [500, 'internal'];
      case 'forbidden': return [403, ''];
      default: return [200, '<html>not an answer</html>'];
    }
  }, async (client, seen) => {
    const value = { name: 'Ann <&>', ages: [7, 2.5], when: new Date(2026, 11, 15, 8, 0, 0), none: null };
    assert.deepEqual(await client.call('echo', [value]), value);
    assert.deepEqual(seen[0].method, 'POST');
    assert.deepEqual(seen[0].url, '/RPC2');
    assert.match(seen[0].type, /^text\/xml/);

    // request() spreads its arguments into the third parameter of requestHandler.
    assert.equal(await client.request('handler.SetupHandler', 'getHousehold', 'a', 2), 'ok');
    assert.match(seen[1].body, /<methodName>requestHandler<\/methodName><params><param><value><string>handler\.SetupHandler<\/string><\/value><\/param><param><value><string>getHousehold<\/string><\/value><\/param><param><value><array><data><value><string>a<\/string><\/value><value><int>2<\/int><\/value><\/data><\/array><\/value><\/param>/);

    await assert.rejects(client.call('fails', []), (e) => e instanceof Fault && e.code === 4 && e.faultString === 'it failed');
    for (const [name, status] of [['broken', 500], ['forbidden', 403]]) {
      await assert.rejects(client.call(name, []), (e) => !(e instanceof Fault) && e.message === `HTTP ${status}`);
    }
    await assert.rejects(client.call('other', []), ParseError);
  });
});

test('a peer that cannot be reached rejects the call', async () => {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  await new Promise((resolve) => server.close(resolve));
  await assert.rejects(createClient({ url: `http://127.0.0.1:${port}/RPC2` }).call('m', []), TypeError);
});
