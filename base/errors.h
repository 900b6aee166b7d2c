// Error kinds of the application. Handlers throw these inside an operation; the operation's edge
// writes "kind ==> text" (see describe()) and answers nothing. The kind names are the ones the log
// lines and XML-RPC faults show ("KeyError", "ValueError", ...).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace domivo {

class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& text) : std::runtime_error(text), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }
  std::string text() const { return what(); }

 private:
  std::string kind_;
};

#define DOMIVO_ERROR_KIND(Name)                                         \
  class Name : public Error {                                           \
   public:                                                              \
    explicit Name(const std::string& text = "") : Error(#Name, text) {} \
  }

DOMIVO_ERROR_KIND(KeyError);        // a missing map key or root key
DOMIVO_ERROR_KIND(IndexError);      // a list index out of range
DOMIVO_ERROR_KIND(ValueError);      // a value of the right type but wrong content ("abc" as a number)
DOMIVO_ERROR_KIND(TypeError);       // a value of the wrong type
DOMIVO_ERROR_KIND(AttributeError);  // a record without the named field
DOMIVO_ERROR_KIND(IOError);         // files, sockets, the store file
DOMIVO_ERROR_KIND(OSError);         // other operating-system failures
DOMIVO_ERROR_KIND(RuntimeError);    // anything else the application raises itself
DOMIVO_ERROR_KIND(ZeroDivisionError);

#undef DOMIVO_ERROR_KIND

// The kind of any exception: the kind of an Error, a natural name for standard exceptions.
std::string errorKind(const std::exception& e);

// "kind ==> text", the form every handler's failure line uses.
std::string describe(const std::exception& e);

// "kind:text", the text of an XML-RPC fault for an error escaping a handler.
std::string faultText(const std::exception& e);

}  // namespace domivo
