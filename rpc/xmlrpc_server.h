// The XML-RPC side of a server: method name -> method, and the HTTP reply for one request. Shared by
// the request server and the messaging control server.
//
// handle() answers:
//   - a POST whose body is not a readable XML-RPC call: status 500, no body;
//   - a method name not added: fault 1, 'method "NAME" is not supported';
//   - an exception escaping the method (or a result that cannot be written): fault 1, "kind:text";
//   - a result of nothing: boolean false (as every document does);
//   - any other HTTP method than POST: status 501, no body;
//   - a POST whose Content-Type is not XML (see isXmlContentType): status 403, a short plain-text body.
//     A page of another site can make a browser POST text/plain or a form's types without asking the
//     server first, but never text/xml, so this keeps such pages from calling methods.
// A method checks its own parameter count; throwing TypeError for a wrong count gives the fault.
//
// Thread rule: add() before serving; handle() is const and may run on any thread, the methods
// themselves decide what they may touch.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "rpc/http_server.h"

namespace domivo::rpc {

class XmlRpcDispatcher {
 public:
  using Method = std::function<Value(const std::vector<Value>& params)>;

  void add(const std::string& name, Method m);
  bool has(const std::string& name) const { return methods_.count(name) != 0; }

  HttpReply handle(const HttpRequest& request) const;

  // The response document for one parsed call (what handle() sends for a readable call).
  std::string answer(const std::string& methodName, const std::vector<Value>& params) const;

 private:
  std::map<std::string, Method> methods_;  // constant while serving
};

// Whether a Content-Type names an XML document: text/xml or application/xml, letter case ignored,
// parameters allowed ("text/xml; charset=utf-8"). Empty (no header) is not XML.
bool isXmlContentType(std::string_view contentType);

// TypeError("NAME() takes exactly N arguments (M given)") unless params has exactly `count` values.
void requireParamCount(const std::string& name, const std::vector<Value>& params, size_t count);

}  // namespace domivo::rpc
