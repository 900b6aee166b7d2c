/*
 * Turns an HTML page into start tag, end tag and text events for the caller, using libxml2's push
 * parser. tokenizeHtml() links the parser context to a Session on its stack, and each C callback
 * finds its way back to the caller's events through that link. An exception from an event handler
 * is kept in the session, stops the parser and is thrown again once the parser has returned.
 */
#include "rpc/html_tokenizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <exception>
#include <memory>

#include "base/errors.h"
#include "base/text.h"

namespace domivo::rpc {
namespace {

// What the callbacks share: the caller's events and the first exception one of them threw (exceptions
// must not unwind through libxml2's C frames).
struct Session {
  HtmlEvents* events;
  htmlParserCtxtPtr context = nullptr;
  std::exception_ptr failure;
};

const char* asChars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

template <class Body>
void deliver(void* userData, Body&& body) {
  auto* session = static_cast<Session*>(static_cast<xmlParserCtxtPtr>(userData)->_private);
  // After the first failure further callbacks are dropped, so that exception is the one reported.
  if (session->failure) return;
  try {
    body(*session->events);
  } catch (...) {
    session->failure = std::current_exception();
    xmlStopParser(session->context);
  }
}

void onStart(void* userData, const xmlChar* name, const xmlChar** attributes) {
  deliver(userData, [&](HtmlEvents& events) {
    HtmlAttributes list;
    // The array alternates names and values up to a null name, and is itself null for a tag
    // without attributes. A bare attribute such as "checked" has a null value and is passed on as
    // "".
    for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
      list.emplace_back(lowerAscii(asChars(a[0])), a[1] != nullptr ? asChars(a[1]) : "");
    }
    events.startTag(lowerAscii(asChars(name)), list);
  });
}

void onEnd(void* userData, const xmlChar* name) {
  deliver(userData, [&](HtmlEvents& events) { events.endTag(lowerAscii(asChars(name))); });
}

void onText(void* userData, const xmlChar* text, int length) {
  deliver(userData, [&](HtmlEvents& events) {
    // The text is not zero-terminated, hence the explicit length.
    events.text(std::string_view(asChars(text), static_cast<size_t>(length)));
  });
}

struct ContextFree {
  void operator()(htmlParserCtxtPtr c) const { htmlFreeParserCtxt(c); }
};

}  // namespace

void tokenizeHtml(std::string_view html, HtmlEvents& events) {
  // The parser takes the length as an int, so a larger page is refused before the cast below.
  if (html.size() > static_cast<size_t>(INT_MAX)) throw ValueError("page too large");
  htmlSAXHandler sax{};
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onText;
  sax.cdataBlock = onText;  // script and style contents
  Session session{&events, nullptr, nullptr};
  std::unique_ptr<htmlParserCtxt, ContextFree> context(
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE));
  if (!context) throw RuntimeError("cannot create an HTML parser");
  // The callbacks receive the context as their user data; the session rides on it.
  context->userData = context.get();
  // Must be set before parsing starts, since deliver() follows this pointer on every callback.
  context->_private = &session;
  session.context = context.get();
  htmlCtxtUseOptions(context.get(),
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  // The whole page goes in as one chunk, and the final 1 tells the parser that no more input
  // follows.
  htmlParseChunk(context.get(), html.data(), static_cast<int>(html.size()), 1);
  if (session.failure) std::rethrow_exception(session.failure);
}

}  // namespace domivo::rpc
