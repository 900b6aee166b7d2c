// A thin XMPP client adapter (libstrophe): one client connection, its receive loop and the stanzas the
// messaging session sends and receives. No libstrophe type escapes this header.
//
// TLS: the stream is secured whenever the server offers it (certificates verified by the library);
// a server that offers none gets an unencrypted stream, authenticated with the strongest mechanism it
// offers.
//
// Protocol log: every line the library writes goes to the file given at construction (created anew),
// with the content of authentication elements and any occurrence of the password replaced, so that
// the password never reaches the file.
//
// Thread rule: not thread-safe. Every call, and every handler, runs on the thread that calls the
// client; the owner hands the client from one thread to another only while neither uses it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/errors.h"

namespace domivo::rpc {

// The server could not be reached or the stream ended before authentication (the reason in the text).
class XmppConnectError : public IOError {
 public:
  explicit XmppConnectError(const std::string& text) : IOError(text) {}
};

// The server refused the account's authentication.
class XmppAuthError : public Error {
 public:
  explicit XmppAuthError(const std::string& text) : Error("XmppAuthError", text) {}
};

struct XmppMessage {
  std::string from;                 // full address of the sender
  std::string type;                 // "" when the stanza has none
  std::string thread;               // "" when the stanza has none
  std::optional<std::string> body;  // nothing when the stanza has no body element
};

struct XmppPresence {
  std::string from;    // full address of the sender
  std::string type;    // "" when the stanza has none (available)
  std::string show;    // "" when none
  std::string status;  // "" when none
};

struct XmppHandlers {
  std::function<void(const XmppMessage&)> message;
  std::function<void(const XmppPresence&)> presence;
  std::function<void()> iq;
  // The connection was lost after it had been opened (not called for a disconnect() of our own).
  std::function<void()> disconnected;
};

// One protocol-log line as written: the content of authentication elements (auth, response,
// challenge, success, password, digest) and every occurrence of secret replaced by "[hidden]".
std::string redactProtocolLine(std::string line, const std::string& secret);

class XmppClient {
 public:
  // A client for host at port, writing its protocol log to protocolLogPath ("" for none).
  XmppClient(std::string host, int port, const std::string& protocolLogPath);
  ~XmppClient();
  XmppClient(const XmppClient&) = delete;
  XmppClient& operator=(const XmppClient&) = delete;

  void setHandlers(XmppHandlers handlers);

  // Opens the connection (TCP, stream, TLS when offered) and authenticates as user@host/resource,
  // waiting up to `timeout`, or until a stop is requested on `stop` (checked every 100 ms). May be
  // called again after the connection was lost or closed. Throws XmppConnectError when the server
  // cannot be reached, the stream ends or the wait was stopped, XmppAuthError when the
  // authentication is refused.
  void open(const std::string& user, const std::string& password, const std::string& resource,
            std::chrono::milliseconds timeout, std::stop_token stop = {});
  bool isOpen() const;
  // Whether the open stream is encrypted.
  bool isSecured() const;

  void requestRoster();
  void sendInitialPresence();

  // Processes incoming data for up to `timeout` (the handlers run here); answers whether any stanza
  // arrived. Throws XmppConnectError when the connection is not open or was lost meanwhile.
  bool process(std::chrono::milliseconds timeout);

  void sendRaw(const std::string& text);
  // type and thread are left out when empty.
  void sendMessage(const std::string& to, const std::string& body, const std::string& type,
                   const std::string& thread);
  // A presence of the given type ("subscribe", "subscribed", ...) to an address.
  void sendPresence(const std::string& to, const std::string& type);

  // Closes the stream and the socket; nothing when not open.
  void disconnect();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace domivo::rpc
