// XML-RPC over fetch: the client of the service's interface, for the pages (browser) and for node.
//
//   call(methodName, params)               one call to /RPC2 of the page's origin; resolves to the answer
//   request(objName, methodName, ...args)  the service's one method: requestHandler(objName, methodName, [args])
//   createClient({url, fetch})             the same two, bound to another address or fetch function
//   Fault                                  what a fault answer rejects with (code, faultString)
//   encodeCall(methodName, params), decodeResponse(text)   the codec alone
//
// A call rejects with a Fault for a fault answer, with Error("HTTP <status>") for any other status than
// 200, and with a ParseError for an answer that is not a readable methodResponse.
//
// Values written: integers within 32 bits as <int>, wider safe integers and BigInts as <i8>, other
// numbers as <double> (NaN and the infinities as nan, inf, -inf); strings, escaped; booleans; Date as
// dateTime.iso8601 in the browser's local time; Uint8Array and ArrayBuffer as base64; arrays; plain
// objects and Maps as structs (an object member that is undefined is left out); null and undefined as
// <nil/>. Anything else (functions, class instances, a container holding itself) is a TypeError.
//
// Values read: int, i4, i8 as numbers (beyond 2^53 as a BigInt), double, boolean, string and bare value
// text as strings, dateTime.iso8601 as a Date (local time unless it names its zone), base64 as a
// Uint8Array, nil as null, array, struct as a plain object.
//
// The reader is this module's own small XML tokenizer, the same in the browser and in node, so the
// tests run what the pages run. It reads elements, text, CDATA, comments and processing instructions;
// a DOCTYPE is skipped, never interpreted; only the five predefined entities and character references
// are expanded.

export class Fault extends Error {
  constructor(code, faultString) {
    super(faultString);
    this.name = 'Fault';
    this.code = code;
    this.faultString = faultString;
  }
}

// An answer that is not a readable XML-RPC response.
export class ParseError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ParseError';
  }
}

// Values nested deeper than this are refused, both ways (the service holds the same limit).
const kMaxNestingDepth = 64;
const kInt32Min = -(2 ** 31);
const kInt32Max = 2 ** 31 - 1;
const kInt64Min = -(2n ** 63n);
const kInt64Max = 2n ** 63n - 1n;

// ---------------------------------------------------------------- writing

function escapeText(text) {
  // A bare carriage return would be read back as a line feed by any XML reader.
  return text.replace(/[&<>\r]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '\r': '&#13;' })[c]);
}

function pad(n, width = 2) {
  return String(n).padStart(width, '0');
}

function dateText(date) {
  if (Number.isNaN(date.getTime())) throw new TypeError('cannot write an invalid Date');
  return `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1)}${pad(date.getDate())}` +
      `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

function base64Text(bytes) {
  let binary = '';
  // In slices, so that a large file does not overflow the argument list.
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

function numberText(n) {
  if (Number.isInteger(n) && n >= kInt32Min && n <= kInt32Max) return `<int>${n}</int>`;
  if (Number.isSafeInteger(n)) return `<i8>${n}</i8>`;
  if (Number.isNaN(n)) return '<double>nan</double>';
  if (!Number.isFinite(n)) return n > 0 ? '<double>inf</double>' : '<double>-inf</double>';
  return `<double>${n}</double>`;
}

function isPlainObject(v) {
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

function encodeValue(v, open) {
  return `<value>${encodeInner(v, open)}</value>`;
}

function encodeInner(v, open) {
  if (v === null || v === undefined) return '<nil/>';
  switch (typeof v) {
    case 'number':
      return numberText(v);
    case 'bigint':
      if (v < kInt64Min || v > kInt64Max) throw new TypeError(`integer out of range: ${v}`);
      return `<i8>${v}</i8>`;
    case 'string':
      return `<string>${escapeText(v)}</string>`;
    case 'boolean':
      return v ? '<boolean>1</boolean>' : '<boolean>0</boolean>';
    case 'object':
      break;
    default:
      throw new TypeError(`cannot write a ${typeof v}`);
  }
  if (v instanceof Date) return `<dateTime.iso8601>${dateText(v)}</dateTime.iso8601>`;
  if (v instanceof Uint8Array) return `<base64>${base64Text(v)}</base64>`;
  if (v instanceof ArrayBuffer) return `<base64>${base64Text(new Uint8Array(v))}</base64>`;
  const isArray = Array.isArray(v);
  const isMap = v instanceof Map;
  if (!isArray && !isMap && !isPlainObject(v)) {
    throw new TypeError(`cannot write a ${v.constructor?.name ?? 'object'}`);
  }
  if (open.includes(v)) throw new TypeError('cannot write a value that contains itself');
  if (open.length >= kMaxNestingDepth) throw new TypeError('values nested too deeply');
  open.push(v);
  let out;
  if (isArray) {
    out = `<array><data>${v.map((item) => encodeValue(item, open)).join('')}</data></array>`;
  } else {
    const entries = isMap ? [...v.entries()] : Object.entries(v).filter(([, item]) => item !== undefined);
    out = '<struct>' + entries.map(([key, item]) =>
      `<member><name>${escapeText(String(key))}</name>${encodeValue(item, open)}</member>`).join('') +
      '</struct>';
  }
  open.pop();
  return out;
}

// The methodCall document for methodName with params (an array); TypeError for a value it cannot write.
export function encodeCall(methodName, params = []) {
  if (!Array.isArray(params)) throw new TypeError('params must be an array');
  const values = params.map((p) => `<param>${encodeValue(p, [])}</param>`).join('');
  return `<?xml version="1.0"?>\n<methodCall><methodName>${escapeText(String(methodName))}</methodName>` +
      `<params>${values}</params></methodCall>\n`;
}

// ---------------------------------------------------------------- the XML tokenizer

const kEntities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function expandReferences(raw) {
  if (!raw.includes('&')) return raw;
  return raw.replace(/&([^;&<\s]*);|&/g, (whole, name) => {
    if (name === undefined) throw new ParseError('"&" outside a reference');
    let code;
    if (/^#[0-9]+$/.test(name)) code = parseInt(name.slice(1), 10);
    else if (/^#x[0-9a-fA-F]+$/.test(name)) code = parseInt(name.slice(2), 16);
    else if (Object.hasOwn(kEntities, name)) return kEntities[name];
    else throw new ParseError(`unknown entity ${whole}`);
    if (code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      throw new ParseError(`bad character reference ${whole}`);
    }
    return String.fromCodePoint(code);
  });
}

// A start tag from its "<": name, attributes (not kept), and whether it closes itself.
const kStartTag = /<([A-Za-z_:][\w.:-]*)(?:\s+[^\s=/>]+\s*=\s*(?:"[^"<]*"|'[^'<]*'))*\s*(\/?)>/y;
const kEndTag = /<\/([A-Za-z_:][\w.:-]*)\s*>/y;

// The root element of text as {name, children (elements only), text (its own character data, joined)}.
function parseXml(source) {
  // Line ends are read as XML readers read them.
  const text = source.replace(/\r\n?/g, '\n');
  const documentNode = { name: '', children: [], text: '' };
  const stack = [];
  let current = documentNode;
  let root = null;
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const skipTo = (from, end, what) => {
    const found = text.indexOf(end, from);
    if (found < 0) throw new ParseError(`unclosed ${what}`);
    return found;
  };
  while (at < text.length) {
    const lt = text.indexOf('<', at);
    const textEnd = lt < 0 ? text.length : lt;
    if (textEnd > at) {
      const raw = text.slice(at, textEnd);
      if (current === documentNode) {
        if (raw.trim() !== '') throw new ParseError('text outside the root element');
      } else {
        current.text += expandReferences(raw);
      }
    }
    if (lt < 0) break;
    if (text.startsWith('<?', lt)) {
      at = skipTo(lt + 2, '?>', 'processing instruction') + 2;
    } else if (text.startsWith('<!--', lt)) {
      at = skipTo(lt + 4, '-->', 'comment') + 3;
    } else if (text.startsWith('<![CDATA[', lt)) {
      if (current === documentNode) throw new ParseError('CDATA outside the root element');
      const end = skipTo(lt + 9, ']]>', 'CDATA section');
      current.text += text.slice(lt + 9, end);
      at = end + 3;
    } else if (text.startsWith('<!DOCTYPE', lt)) {
      if (current !== documentNode || root) throw new ParseError('DOCTYPE after the root element');
      // Skipped with its internal subset, whose declarations may hold ">" inside quotes.
      const doctype = /<!DOCTYPE(?:[^[>"']|"[^"]*"|'[^']*')*(?:\[(?:[^\]"']|"[^"]*"|'[^']*')*\]\s*)?>/y;
      doctype.lastIndex = lt;
      if (!doctype.exec(text)) throw new ParseError('bad DOCTYPE');
      at = doctype.lastIndex;
    } else if (text[lt + 1] === '/') {
      kEndTag.lastIndex = lt;
      const m = kEndTag.exec(text);
      if (!m) throw new ParseError('bad end tag');
      if (current === documentNode || m[1] !== current.name) {
        throw new ParseError(`</${m[1]}> does not close <${current.name || 'nothing'}>`);
      }
      current = stack.pop();
      at = kEndTag.lastIndex;
    } else {
      kStartTag.lastIndex = lt;
      const m = kStartTag.exec(text);
      if (!m) throw new ParseError('bad start tag');
      if (current === documentNode && root) throw new ParseError('a second root element');
      const node = { name: m[1], children: [], text: '' };
      if (current === documentNode) root = node;
      else current.children.push(node);
      if (!m[2]) {
        stack.push(current);
        current = node;
      }
      at = kStartTag.lastIndex;
    }
  }
  if (current !== documentNode) throw new ParseError(`unclosed <${current.name}>`);
  if (!root) throw new ParseError('no root element');
  return root;
}

// ---------------------------------------------------------------- reading

const kXmlSpace = /^[ \t\n\r]+|[ \t\n\r]+$/g;

function onlyElement(node) {
  if (node.children.length > 1) throw new ParseError(`more than one element inside <${node.name}>`);
  return node.children[0];
}

function requiredChild(node, name) {
  const child = node.children.find((c) => c.name === name);
  if (!child) throw new ParseError(`<${node.name}> without <${name}>`);
  return child;
}

function readInt(raw) {
  const text = raw.replace(kXmlSpace, '');
  if (!/^[+-]?[0-9]+$/.test(text)) throw new ParseError(`bad integer value '${text}'`);
  const n = Number(text);
  if (Number.isSafeInteger(n)) return n;
  const big = BigInt(text);
  if (big < kInt64Min || big > kInt64Max) throw new ParseError(`integer out of range '${text}'`);
  return big;
}

function readDouble(raw) {
  const text = raw.replace(kXmlSpace, '');
  const special = { nan: NaN, inf: Infinity, infinity: Infinity };
  const lower = text.toLowerCase().replace(/^\+/, '');
  if (Object.hasOwn(special, lower)) return special[lower];
  if (lower.startsWith('-') && Object.hasOwn(special, lower.slice(1))) return -special[lower.slice(1)];
  if (!/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/.test(text)) {
    throw new ParseError(`bad double value '${text}'`);
  }
  return Number(text);
}

function readDate(raw) {
  const text = raw.replace(kXmlSpace, '');
  const m = /^([0-9]{4})-?([0-9]{2})-?([0-9]{2})T([0-9]{2}):?([0-9]{2}):?([0-9]{2})(?:\.[0-9]+)?(Z|[+-][0-9]{2}:?[0-9]{2})?$/
      .exec(text);
  if (!m) throw new ParseError(`bad dateTime value '${text}'`);
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number);
  let date;
  if (m[7] === undefined) {
    date = new Date(y, mo - 1, d, h, mi, s);
  } else {
    const zone = m[7] === 'Z' ? 0 : (m[7][0] === '-' ? -1 : 1) *
        (Number(m[7].slice(1, 3)) * 60 + Number(m[7].slice(-2)));
    date = new Date(Date.UTC(y, mo - 1, d, h, mi, s) - zone * 60000);
  }
  // new Date() rolls 31 February over into March; such a text is refused instead.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || Number.isNaN(date.getTime())) {
    throw new ParseError(`bad dateTime value '${text}'`);
  }
  return date;
}

function readBase64(raw) {
  const text = raw.replace(/[ \t\n\r]+/g, '');
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw new ParseError('bad base64 value');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function readValue(node, depth) {
  if (depth > kMaxNestingDepth) throw new ParseError('values nested too deeply');
  const typed = onlyElement(node);
  if (!typed) return node.text;  // bare text is a string
  switch (typed.name) {
    case 'string':
      return typed.text;
    case 'int':
    case 'i4':
    case 'i8':
      return readInt(typed.text);
    case 'boolean': {
      const text = typed.text.replace(kXmlSpace, '');
      if (text === '0') return false;
      if (text === '1') return true;
      throw new ParseError(`bad boolean value '${text}'`);
    }
    case 'double':
      return readDouble(typed.text);
    case 'dateTime.iso8601':
      return readDate(typed.text);
    case 'base64':
      return readBase64(typed.text);
    case 'nil':
      return null;
    case 'array':
      return requiredChild(typed, 'data').children.map((child) => {
        if (child.name !== 'value') throw new ParseError('<data> holds a non-value');
        return readValue(child, depth + 1);
      });
    case 'struct': {
      const result = {};
      for (const member of typed.children) {
        if (member.name !== 'member') throw new ParseError('<struct> holds a non-member');
        // Defined, not assigned: a member named "__proto__" is a member like any other.
        Object.defineProperty(result, requiredChild(member, 'name').text, {
          value: readValue(requiredChild(member, 'value'), depth + 1),
          enumerable: true, writable: true, configurable: true,
        });
      }
      return result;
    }
    default:
      throw new ParseError(`unknown type <${typed.name}>`);
  }
}

// The value of a methodResponse document: its one parameter (several come back as an array). Throws
// Fault for a fault answer and ParseError for anything unreadable.
export function decodeResponse(text) {
  const root = parseXml(text);
  if (root.name !== 'methodResponse') throw new ParseError(`expected <methodResponse>, found <${root.name}>`);
  const fault = root.children.find((c) => c.name === 'fault');
  if (fault) {
    const v = readValue(requiredChild(fault, 'value'), 1);
    if (v === null || typeof v !== 'object' || Array.isArray(v) || v instanceof Date || v instanceof Uint8Array ||
        typeof v.faultCode !== 'number' || !Number.isInteger(v.faultCode) || typeof v.faultString !== 'string') {
      throw new ParseError('malformed fault');
    }
    throw new Fault(v.faultCode, v.faultString);
  }
  const params = root.children.find((c) => c.name === 'params');
  if (!params) throw new ParseError('<methodResponse> without <params> or <fault>');
  const values = params.children.map((param) => {
    if (param.name !== 'param') throw new ParseError('<params> holds a non-param');
    return readValue(requiredChild(param, 'value'), 1);
  });
  return values.length === 1 ? values[0] : values;
}

// ---------------------------------------------------------------- calls

// A client of the XML-RPC service at url (by default /RPC2 of the page's own origin). fetch is looked
// up at each call unless one is given.
export function createClient({ url = '/RPC2', fetch: fetchFn } = {}) {
  async function call(methodName, params = []) {
    const body = encodeCall(methodName, params);
    const doFetch = fetchFn ?? ((...args) => globalThis.fetch(...args));
    const reply = await doFetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'text/xml' },
      body,
      credentials: 'same-origin',
    });
    if (reply.status !== 200) throw new Error(`HTTP ${reply.status}`);
    return decodeResponse(await reply.text());
  }
  function request(objName, methodName, ...args) {
    return call('requestHandler', [objName, methodName, args]);
  }
  return { call, request };
}

const pageClient = createClient();
export const call = pageClient.call;
export const request = pageClient.request;
