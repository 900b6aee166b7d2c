#include "rpc/xmlrpc.h"

#include <sodium.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <unordered_set>

#include "base/record.h"
#include "base/text.h"

namespace domivo::rpc {

namespace {

// ---------------------------------------------------------------- writing

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[i] that encodes a character XML 1.0 allows,
// or 0 when there is none there. With 0, *skip is the length of the maximal ill-formed part to
// replace by one U+FFFD (at least 1), so that a reader of any kind finds the same characters.
size_t allowedSequence(std::string_view text, size_t i, size_t* skip) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  *skip = 1;
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // a continuation byte, an overlong lead, or a byte no UTF-8 text holds
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char c = byte(i + k);
    if (k == 1 ? (c < low || c > high) : !isContinuation(c)) return 0;
    *skip = k + 1;
  }
  // U+FFFE and U+FFFF are no XML characters.
  if (lead == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
  return length;
}

// Appends text as XML character data: markup characters escaped, and every byte that is no part of
// a character XML 1.0 allows (control characters, ill-formed UTF-8, U+FFFE, U+FFFF) replaced by
// U+FFFD. Stored texts keep their bytes; only the document is cleaned, so every XML reader can read
// every answer.
void appendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t skip = 1;
    const size_t length = allowedSequence(text, i, &skip);
    if (length == 0) {
      out += kReplacement;
      i += skip;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (const char c = text[i++]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A bare carriage return would be read back as a line feed by any XML reader.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

// Appends to a string owned by the caller, which must outlive the Writer. open_ holds just the
// containers on the path down to the current value, so one Writer can write several values in
// turn, as appendParams does.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void value(const Value& v) {
    out_ += "<value>";
    switch (v.kind()) {
      // The document keeps no trace that this was nothing: readValue gives back false for it.
      case Value::Kind::None:
        out_ += "<boolean>0</boolean>";
        break;
      case Value::Kind::Bool:
        out_ += v.asBool() ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
        break;
      case Value::Kind::Int: {
        int64_t i = v.asInt();
        // 2147483647 still goes out as int, while 2147483648 needs i8, an extension that a plain
        // XML-RPC reader may not know.
        bool narrow = i >= INT32_MIN && i <= INT32_MAX;
        out_ += narrow ? "<int>" : "<i8>";
        out_ += std::to_string(i);
        out_ += narrow ? "</int>" : "</i8>";
        break;
      }
      case Value::Kind::Double:
        out_ += "<double>";
        out_ += reprDouble(v.asDouble());
        out_ += "</double>";
        break;
      case Value::Kind::String:
        out_ += "<string>";
        appendEscaped(out_, v.asString());
        out_ += "</string>";
        break;
      case Value::Kind::List: {
        const ListPtr& list = v.asList();
        // enter runs before the items and leave after them, so a list that appears twice side by
        // side is written twice, while one met again inside itself throws.
        enter(list.get());
        out_ += "<array><data>\n";
        for (const Value& item : *list) {
          value(item);
          out_ += "\n";
        }
        out_ += "</data></array>";
        leave(list.get());
        break;
      }
      case Value::Kind::Map: {
        const MapPtr& map = v.asMap();
        enter(map.get());
        out_ += "<struct>\n";
        for (const auto& [key, item] : *map) {
          out_ += "<member>\n<name>";
          appendEscaped(out_, key.str());
          out_ += "</name>\n";
          value(item);
          out_ += "\n</member>\n";
        }
        out_ += "</struct>";
        leave(map.get());
        break;
      }
      case Value::Kind::Record:
        throw TypeError("cannot marshal instance objects");
    }
    out_ += "</value>";
  }

 private:
  // Containers being written, so that a list or map holding itself is refused instead of recursing
  // without end.
  void enter(const void* container) {
    // insert reports false when the pointer is already in the set, which means the container is
    // being written inside itself. Identity counts, not equality: two equal lists at different
    // addresses both pass.
    if (!open_.insert(container).second) throw TypeError("cannot marshal recursive data structures");
  }
  void leave(const void* container) { open_.erase(container); }

  std::string& out_;
  std::unordered_set<const void*> open_;
};

void appendParams(std::string& out, const std::vector<Value>& params) {
  Writer w(out);
  out += "<params>\n";
  for (const Value& p : params) {
    out += "<param>\n";
    w.value(p);
    out += "\n</param>\n";
  }
  out += "</params>\n";
}

constexpr const char* kXmlDecl = "<?xml version='1.0'?>\n";

// ---------------------------------------------------------------- reading

// The text directly inside an element (its character data and CDATA sections, joined).
std::string textOf(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

// The one element child of node, or an empty node when there is none; ParseError for several.
pugi::xml_node onlyElement(const pugi::xml_node& node) {
  pugi::xml_node found;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (found) throw ParseError(std::string("more than one element inside <") + node.name() + ">");
    found = child;
  }
  return found;
}

pugi::xml_node requiredChild(const pugi::xml_node& node, const char* name) {
  pugi::xml_node child = node.child(name);
  if (!child) throw ParseError(std::string("<") + node.name() + "> without <" + name + ">");
  return child;
}

int64_t readInt(const std::string& raw) {
  std::string text(trim(raw, kXmlWhiteSpace));
  if (text.empty()) throw ParseError("empty integer");
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  long long i = std::strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so 12x stops at x and is refused.
  // 9223372036854775808, one past the largest int64, passes this test and fails the next.
  if (*end != '\0') throw ParseError("bad integer value '" + text + "'");
  if (errno == ERANGE) throw ParseError("integer out of range '" + text + "'");
  return i;
}

double readDouble(const std::string& raw) {
  std::string text(trim(raw, kXmlWhiteSpace));
  if (text.empty()) throw ParseError("empty double");
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  if (*end != '\0') throw ParseError("bad double value '" + text + "'");
  return d;
}

std::string readBase64(const std::string& raw) {
  // Four characters give three bytes, and the extra 3 covers what the division drops: 8 characters
  // give a buffer of 9 for at most 6 bytes. len later cuts it to what was decoded.
  std::string out(raw.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium reports where it stopped instead of failing on leftover
  // characters, so the comparison with the end of raw is what refuses trailing junk.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), raw.data(), raw.size(),
                        " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != raw.data() + raw.size()) {
    throw ParseError("bad base64 value");
  }
  out.resize(len);
  return out;
}

// Callers start at depth 1 and each array or struct adds one, so 64 levels are read and the 65th
// throws before it is entered. This bounds the stack that a deeply nested document can use.
Value readValue(const pugi::xml_node& valueNode, int depth) {
  if (depth > kMaxNestingDepth) throw ParseError("values nested too deeply");
  pugi::xml_node typed = onlyElement(valueNode);
  // Not trimmed; an empty value element gives an empty string.
  if (!typed) return Value(textOf(valueNode));  // bare text is a string
  std::string_view tag = typed.name();
  if (tag == "string") return Value(textOf(typed));
  if (tag == "int" || tag == "i4" || tag == "i8") return Value(readInt(textOf(typed)));
  if (tag == "boolean") {
    std::string raw = textOf(typed);
    std::string_view text = trim(raw, kXmlWhiteSpace);
    if (text == "0") return Value(false);
    if (text == "1") return Value(true);
    throw ParseError("bad boolean value '" + std::string(text) + "'");
  }
  if (tag == "double") return Value(readDouble(textOf(typed)));
  if (tag == "dateTime.iso8601") return Value(std::string(trim(textOf(typed), kXmlWhiteSpace)));
  if (tag == "base64") return Value(readBase64(textOf(typed)));
  if (tag == "nil") return Value();
  if (tag == "array") {
    pugi::xml_node data = requiredChild(typed, "data");
    auto list = std::make_shared<ValueList>();
    for (pugi::xml_node child : data.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::string_view(child.name()) != "value") throw ParseError("<data> holds a non-value");
      list->append(readValue(child, depth + 1));
    }
    return Value(list);
  }
  if (tag == "struct") {
    auto map = std::make_shared<ValueMap>();
    for (pugi::xml_node member : typed.children()) {
      if (member.type() != pugi::node_element) continue;
      if (std::string_view(member.name()) != "member") throw ParseError("<struct> holds a non-member");
      std::string name = textOf(requiredChild(member, "name"));
      // The name is not trimmed, and the key is text even when it looks like a number.
      map->set(Value(name), readValue(requiredChild(member, "value"), depth + 1));
    }
    return Value(map);
  }
  throw ParseError("unknown type <" + std::string(tag) + ">");
}

// Parses body into doc and returns its root element, which must be named rootName.
pugi::xml_node loadRoot(pugi::xml_document& doc, std::string_view body, const char* rootName) {
  if (body.size() > kMaxDocumentBytes) throw ParseError("document too large");
  // Whitespace-only text is kept where it is an element's only content (<string> </string>); the
  // DOCTYPE is skipped; only predefined entities and character references are expanded.
  unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;
  // load_buffer copies the body, so the tree depends only on doc, which the caller must keep alive
  // while it uses the returned node. The encoding is fixed to UTF-8, whatever the XML declaration
  // names.
  pugi::xml_parse_result result = doc.load_buffer(body.data(), body.size(), options, pugi::encoding_utf8);
  if (!result) throw ParseError(std::string("not XML: ") + result.description());
  pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != rootName) {
    throw ParseError(std::string("expected <") + rootName + ">, found <" + root.name() + ">");
  }
  return root;
}

std::vector<Value> readParams(const pugi::xml_node& parent) {
  std::vector<Value> params;
  pugi::xml_node paramsNode = parent.child("params");
  // A missing params element means no parameters, which suits a call; parseResponse tests for the
  // element itself before coming here.
  if (!paramsNode) return params;
  for (pugi::xml_node param : paramsNode.children()) {
    if (param.type() != pugi::node_element) continue;
    if (std::string_view(param.name()) != "param") throw ParseError("<params> holds a non-param");
    params.push_back(readValue(requiredChild(param, "value"), 1));
  }
  return params;
}

}  // namespace

MethodCall parseMethodCall(std::string_view body) {
  pugi::xml_document doc;
  pugi::xml_node root = loadRoot(doc, body, "methodCall");
  MethodCall call;
  call.methodName = std::string(trim(textOf(requiredChild(root, "methodName")), kXmlWhiteSpace));
  call.params = readParams(root);
  return call;
}

Value parseResponse(std::string_view body) {
  pugi::xml_document doc;
  pugi::xml_node root = loadRoot(doc, body, "methodResponse");
  // Looked for first, so a response holding both fault and params ends as a Fault.
  if (pugi::xml_node fault = root.child("fault")) {
    Value v = readValue(requiredChild(fault, "value"), 1);
    if (!v.isMap()) throw ParseError("fault without a struct");
    const Value* code = v.asMap()->find(Value("faultCode"));
    const Value* text = v.asMap()->find(Value("faultString"));
    // Both members must be present with the right kind before either is used; otherwise the caller
    // gets a ParseError, not a Fault.
    if (!code || !code->isInt() || !text || !text->isString()) throw ParseError("malformed fault");
    int64_t c = code->asInt();
    throw Fault(static_cast<int>(c), text->asString());
  }
  if (!root.child("params")) throw ParseError("<methodResponse> without <params> or <fault>");
  std::vector<Value> params = readParams(root);
  // A single parameter comes back bare, so one list parameter holding 1 and 2 looks the same as
  // two parameters 1 and 2.
  if (params.size() == 1) return params.front();
  return Value(std::make_shared<ValueList>(std::move(params)));
}

std::string encodeValue(const Value& v) {
  std::string out;
  Writer(out).value(v);
  return out;
}

std::string encodeParams(const std::vector<Value>& params) {
  std::string out;
  appendParams(out, params);
  return out;
}

std::string encodeResponse(const Value& result) {
  std::string out = kXmlDecl;
  out += "<methodResponse>\n";
  appendParams(out, {result});
  out += "</methodResponse>\n";
  return out;
}

// Builds the struct that parseResponse looks for, so a fault written here is thrown there as a
// Fault with this text.
std::string encodeFault(int code, const std::string& text) {
  auto fault = std::make_shared<ValueMap>();
  fault->set(Value("faultCode"), Value(code));
  fault->set(Value("faultString"), Value(text));
  std::string out = kXmlDecl;
  out += "<methodResponse>\n<fault>\n";
  Writer(out).value(Value(fault));
  out += "\n</fault>\n</methodResponse>\n";
  return out;
}

std::string encodeCall(const std::string& methodName, const std::vector<Value>& params) {
  std::string out = kXmlDecl;
  out += "<methodCall>\n<methodName>";
  appendEscaped(out, methodName);
  out += "</methodName>\n";
  appendParams(out, params);
  out += "</methodCall>\n";
  return out;
}

}  // namespace domivo::rpc
