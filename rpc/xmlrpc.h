// The XML-RPC codec: the one reader and writer of XML-RPC documents for both servers and every
// outgoing call.
//
// Writing: nothing (Value()) is always written as <value><boolean>0</boolean></value>, in every
// document. Integers within 32 bits are written as <int>, wider ones as <i8>. Doubles are written in
// their shortest exact form, so they read back to the same number. Map keys are written as their str().
// A document holds only characters XML 1.0 allows: in every text (strings, map keys, method names)
// each control character other than tab, line feed and carriage return, each ill-formed UTF-8 part
// and U+FFFE and U+FFFF are written as U+FFFD. The values themselves are not changed, so a stored text
// keeps its bytes while every reader of any answer sees the same, readable text.
// A record cannot be written (TypeError), nor a list or map that contains itself.
//
// Reading: int, i4, i8, boolean, string (and bare value text), double, dateTime.iso8601 (read as its
// text), base64 (read as the decoded bytes in a text value), nil (read as nothing), array and struct.
// Limits: documents larger than kMaxDocumentBytes and values nested deeper than kMaxNestingDepth are
// refused. Only the five predefined entities and character references are expanded; a DOCTYPE is
// skipped, never interpreted.
//
// Thread rule: every function here is pure; call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/value.h"

namespace domivo::rpc {

inline constexpr size_t kMaxDocumentBytes = 8 * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 64;

// A document that is not a readable XML-RPC call or response.
class ParseError : public Error {
 public:
  explicit ParseError(const std::string& text) : Error("ParseError", text) {}
};

// A fault answered by the other side: its code and its fault string (the error's text).
class Fault : public Error {
 public:
  Fault(int code, const std::string& text) : Error("Fault", text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct MethodCall {
  std::string methodName;
  std::vector<Value> params;
};

// Reads a methodCall document; ParseError for anything else.
MethodCall parseMethodCall(std::string_view body);

// A methodResponse carrying one value; TypeError when the value cannot be written.
std::string encodeResponse(const Value& result);
// A methodResponse carrying a fault with the given code and string.
std::string encodeFault(int code, const std::string& text);
// A methodCall document; TypeError when a parameter cannot be written.
std::string encodeCall(const std::string& methodName, const std::vector<Value>& params);

// Reads a methodResponse: the value of its one parameter (several parameters come back as a list, none
// as an empty list). Throws Fault for a fault response and ParseError for anything unreadable.
Value parseResponse(std::string_view body);

// Pieces for callers that assemble their own documents (relayed replies of the messaging session).
// "<value>...</value>" for one value.
std::string encodeValue(const Value& v);
// "<params>\n" + one "<param>\n<value>...</value>\n</param>\n" per value + "</params>\n".
std::string encodeParams(const std::vector<Value>& params);

}  // namespace domivo::rpc
