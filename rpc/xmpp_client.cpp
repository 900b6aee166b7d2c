#include "rpc/xmpp_client.h"

#include <strophe.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace domivo::rpc {
namespace {

// Elements whose content carries credentials (SASL exchanges, legacy authentication).
constexpr std::string_view kSecretElements[] = {"auth",    "response", "challenge",
                                                "success", "password", "digest"};
constexpr const char* kRedacted = "[hidden]";

}  // namespace

// Works in two passes. The first replaces the content of the elements listed in kSecretElements
// but keeps their tags, so an auth element holding abc keeps its mechanism attribute and then
// holds [hidden]. The second replaces the secret itself wherever it still stands.
std::string redactProtocolLine(std::string line, const std::string& secret) {
  for (std::string_view name : kSecretElements) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    size_t from = 0;
    while ((from = line.find(open, from)) != std::string::npos) {
      size_t after = from + open.size();
      // "<auth" must not match "<authzid" and the like: the name ends at a blank, ">" or "/".
      if (after < line.size() && line[after] != ' ' && line[after] != '>' && line[after] != '/') {
        from = after;
        continue;
      }
      size_t contentStart = line.find('>', after);
      if (contentStart == std::string::npos) break;
      ++contentStart;
      // contentStart is just past the ">", so two back is the character before it; a "/" there
      // means there is no content to hide.
      if (line[contentStart - 2] == '/') {  // an empty element
        from = contentStart;
        continue;
      }
      size_t contentEnd = line.find(close, contentStart);
      // Without a closing tag, everything up to the end of the line is replaced.
      if (contentEnd == std::string::npos) contentEnd = line.size();
      line.replace(contentStart, contentEnd - contentStart, kRedacted);
      from = contentStart + std::strlen(kRedacted);
    }
  }
  // An empty secret would match at every position and the loop would never end.
  if (!secret.empty()) {
    size_t at = 0;
    while ((at = line.find(secret, at)) != std::string::npos) {
      line.replace(at, secret.size(), kRedacted);
      // Going on behind the marker keeps the search from matching inside it, which for a secret
      // such as "hidden" would never end.
      at += std::strlen(kRedacted);
    }
  }
  return line;
}

namespace {

const char* levelName(xmpp_log_level_t level) {
  switch (level) {
    case XMPP_LEVEL_DEBUG:
      return "DEBUG";
    case XMPP_LEVEL_INFO:
      return "INFO";
    case XMPP_LEVEL_WARN:
      return "WARN";
    case XMPP_LEVEL_ERROR:
      return "ERROR";
  }
  return "?";
}

// The text of a child element, "" when there is none.
std::string childText(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const char* name) {
  xmpp_stanza_t* child = xmpp_stanza_get_child_by_name(stanza, name);
  if (child == nullptr) return "";
  // The library allocates this copy, so it is freed with xmpp_free once its text is in a string.
  char* text = xmpp_stanza_get_text(child);
  if (text == nullptr) return "";
  std::string out(text);
  xmpp_free(ctx, text);
  return out;
}

std::string orEmpty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

// Its address goes to the library as userdata for all three callbacks, so it must stay in place
// for as long as ctx and conn live; the client therefore keeps it on the heap.
struct XmppClient::Impl {
  enum class State { kClosed, kOpening, kOpen };

  // ---- constant after construction ----
  std::string host;
  int port;
  std::FILE* protocolLog = nullptr;  // owned; closed by the destructor
  xmpp_log_t logger{};
  xmpp_ctx_t* ctx = nullptr;    // owned
  xmpp_conn_t* conn = nullptr;  // owned

  // ---- used only on the owner's thread ----
  XmppHandlers handlers;
  std::string password;  // kept for the protocol log's redaction
  State state = State::kClosed;
  // Set by disconnect() and cleared by open(), so that a close the owner asked for does not reach
  // handlers.disconnected.
  bool ownDisconnect = false;
  bool stanzaArrived = false;
  // Why the last opening failed.
  int socketError = 0;
  std::string streamError;

  static void onLog(void* userdata, xmpp_log_level_t level, const char* area, const char* msg) {
    auto* self = static_cast<Impl*>(userdata);
    if (self->protocolLog == nullptr) return;
    std::string line = redactProtocolLine(orEmpty(msg), self->password);
    std::fprintf(self->protocolLog, "%s %s: %s\n", levelName(level), orEmpty(area).c_str(), line.c_str());
    std::fflush(self->protocolLog);
  }

  static void onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int error,
                           xmpp_stream_error_t* stream_error, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    if (event == XMPP_CONN_CONNECT) {
      self->state = State::kOpen;
      return;
    }
    // Read before it is overwritten, because the old state decides who learns of the end: while
    // opening, the reason is kept for open() to throw; once open, the owner's handler is told
    // unless the close was its own.
    const State before = self->state;
    self->state = State::kClosed;
    if (before == State::kOpening) {
      self->socketError = error;
      if (stream_error != nullptr) {
        self->streamError = stream_error->text != nullptr ? stream_error->text : "stream error";
      }
      return;
    }
    if (before == State::kOpen && !self->ownDisconnect && self->handlers.disconnected) {
      self->handlers.disconnected();
    }
  }

  // Registered without a name, type or namespace filter. Stanzas of other names, or without a
  // handler set, only count as arrived, which process() reports.
  static int onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    self->stanzaArrived = true;
    const std::string name = orEmpty(xmpp_stanza_get_name(stanza));
    if (name == "message" && self->handlers.message) {
      XmppMessage msg;
      msg.from = orEmpty(xmpp_stanza_get_from(stanza));
      msg.type = orEmpty(xmpp_stanza_get_type(stanza));
      msg.thread = childText(self->ctx, stanza, "thread");
      if (xmpp_stanza_get_child_by_name(stanza, "body") != nullptr) {
        msg.body = childText(self->ctx, stanza, "body");
      }
      self->handlers.message(msg);
    } else if (name == "presence" && self->handlers.presence) {
      XmppPresence prs;
      prs.from = orEmpty(xmpp_stanza_get_from(stanza));
      prs.type = orEmpty(xmpp_stanza_get_type(stanza));
      prs.show = childText(self->ctx, stanza, "show");
      prs.status = childText(self->ctx, stanza, "status");
      self->handlers.presence(prs);
    } else if (name == "iq" && self->handlers.iq) {
      self->handlers.iq();
    }
    return 1;  // keep the handler
  }

  // Takes over the caller's reference: the stanza is released whether or not it was sent, so
  // callers must not touch it afterwards.
  void send(xmpp_stanza_t* stanza) {
    if (state == State::kOpen) xmpp_send(conn, stanza);
    xmpp_stanza_release(stanza);
  }

  void requireOpen() const {
    if (state != State::kOpen) throw XmppConnectError("not connected");
  }
};

XmppClient::XmppClient(std::string host, int port, const std::string& protocolLogPath)
    : impl_(std::make_unique<Impl>()) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmpp_initialize(); });
  impl_->host = std::move(host);
  impl_->port = port;
  if (!protocolLogPath.empty()) {
    impl_->protocolLog = std::fopen(protocolLogPath.c_str(), "w");
    if (impl_->protocolLog == nullptr) throw IOError(protocolLogPath + ": " + std::strerror(errno));
  }
  // ctx keeps a pointer to logger, so it lives in Impl and not on the stack.
  impl_->logger = {&Impl::onLog, impl_.get()};
  impl_->ctx = xmpp_ctx_new(nullptr, &impl_->logger);
  impl_->conn = xmpp_conn_new(impl_->ctx);
  if (impl_->ctx == nullptr || impl_->conn == nullptr) throw IOError("cannot create an XMPP connection");
  // A lost connection is opened anew by the owner; resumed streams are not used.
  xmpp_conn_set_flags(impl_->conn, XMPP_CONN_FLAG_DISABLE_SM);
  xmpp_handler_add(impl_->conn, &Impl::onStanza, nullptr, nullptr, nullptr, impl_.get());
}

// The order matters: disconnect() still needs conn and ctx, the connection goes before the context
// it was made from, and the log file closes last because the library may call onLog until then.
XmppClient::~XmppClient() {
  disconnect();
  if (impl_->conn != nullptr) xmpp_conn_release(impl_->conn);
  if (impl_->ctx != nullptr) xmpp_ctx_free(impl_->ctx);
  if (impl_->protocolLog != nullptr) std::fclose(impl_->protocolLog);
}

void XmppClient::setHandlers(XmppHandlers handlers) { impl_->handlers = std::move(handlers); }

void XmppClient::open(const std::string& user, const std::string& password, const std::string& resource,
                      std::chrono::milliseconds timeout, std::stop_token stop) {
  Impl& d = *impl_;
  if (d.state == Impl::State::kOpen) disconnect();
  std::string jid = user + "@" + d.host;
  if (!resource.empty()) jid += "/" + resource;
  d.password = password;
  xmpp_conn_set_jid(d.conn, jid.c_str());
  xmpp_conn_set_pass(d.conn, password.c_str());
  d.socketError = 0;
  d.streamError.clear();
  d.ownDisconnect = false;
  d.state = Impl::State::kOpening;
  if (xmpp_connect_client(d.conn, d.host.c_str(), static_cast<unsigned short>(d.port), &Impl::onConnection,
                          &d) != XMPP_EOK) {
    d.state = Impl::State::kClosed;
    throw XmppConnectError("cannot connect to " + d.host);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (d.state == Impl::State::kOpening && std::chrono::steady_clock::now() < deadline &&
         !stop.stop_requested()) {
    xmpp_run_once(d.ctx, 100);
  }
  if (d.state == Impl::State::kOpen) return;
  if (d.state == Impl::State::kOpening) {
    disconnect();
    throw XmppConnectError(stop.stop_requested() ? "the connection attempt was stopped"
                                                 : "no answer from " + d.host);
  }
  if (d.socketError != 0) throw XmppConnectError(std::strerror(d.socketError));
  if (!d.streamError.empty()) throw XmppConnectError(d.streamError);
  throw XmppAuthError("authentication refused");
}

bool XmppClient::isOpen() const { return impl_->state == Impl::State::kOpen; }

bool XmppClient::isSecured() const { return isOpen() && xmpp_conn_is_secured(impl_->conn) != 0; }

// The answer is not awaited; it arrives later through the iq handler. Adding a child takes a
// reference of its own, so the local one to query is released at once, while send() releases iq.
void XmppClient::requestRoster() {
  impl_->requireOpen();
  xmpp_stanza_t* iq = xmpp_iq_new(impl_->ctx, "get", "roster1");
  xmpp_stanza_t* query = xmpp_stanza_new(impl_->ctx);
  xmpp_stanza_set_name(query, "query");
  xmpp_stanza_set_ns(query, "jabber:iq:roster");
  xmpp_stanza_add_child(iq, query);
  xmpp_stanza_release(query);
  impl_->send(iq);
}

void XmppClient::sendInitialPresence() {
  impl_->requireOpen();
  impl_->send(xmpp_presence_new(impl_->ctx));
}

// Runs the loop for the whole timeout, not just until the first stanza; a timeout of zero makes no
// pass and returns false. The time left is recomputed for each pass, as xmpp_run_once may return
// early.
bool XmppClient::process(std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  d.requireOpen();
  d.stanzaArrived = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    xmpp_run_once(d.ctx, static_cast<unsigned long>(left.count()));
    if (d.state != Impl::State::kOpen) throw XmppConnectError("connection lost");
  }
  return d.stanzaArrived;
}

void XmppClient::sendRaw(const std::string& text) {
  impl_->requireOpen();
  // Goes out unescaped, so the caller must supply well-formed XML.
  xmpp_send_raw(impl_->conn, text.data(), text.size());
}

void XmppClient::sendMessage(const std::string& to, const std::string& body, const std::string& type,
                             const std::string& thread) {
  impl_->requireOpen();
  // A null type leaves the attribute out, which XMPP treats as a normal message.
  xmpp_stanza_t* msg =
      xmpp_message_new(impl_->ctx, type.empty() ? nullptr : type.c_str(), to.c_str(), nullptr);
  xmpp_message_set_body(msg, body.c_str());
  if (!thread.empty()) {
    xmpp_stanza_t* el = xmpp_stanza_new(impl_->ctx);
    xmpp_stanza_set_name(el, "thread");
    xmpp_stanza_t* text = xmpp_stanza_new(impl_->ctx);
    xmpp_stanza_set_text(text, thread.c_str());
    xmpp_stanza_add_child(el, text);
    xmpp_stanza_release(text);
    xmpp_stanza_add_child(msg, el);
    xmpp_stanza_release(el);
  }
  impl_->send(msg);
}

void XmppClient::sendPresence(const std::string& to, const std::string& type) {
  impl_->requireOpen();
  xmpp_stanza_t* prs = xmpp_presence_new(impl_->ctx);
  xmpp_stanza_set_to(prs, to.c_str());
  // Without a type the stanza means available.
  if (!type.empty()) xmpp_stanza_set_type(prs, type.c_str());
  impl_->send(prs);
}

// Also ends an attempt that is still opening, which open() relies on after its timeout.
void XmppClient::disconnect() {
  Impl& d = *impl_;
  if (d.state == Impl::State::kClosed) return;
  d.ownDisconnect = true;
  xmpp_disconnect(d.conn);
  // Let the library write the stream's end and close the socket; bounded, as the peer may be gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (d.state != Impl::State::kClosed && std::chrono::steady_clock::now() < deadline) {
    xmpp_run_once(d.ctx, 50);
  }
  // Needed when the two seconds pass without onConnection reporting the end.
  d.state = Impl::State::kClosed;
}

}  // namespace domivo::rpc
