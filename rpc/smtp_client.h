// SMTP client over libcurl: one mail transaction, or a login check, against one server. The library's
// handle, its error codes and its MIME writer stay in this unit.
//
// Transport: the server text is "host" or "host:port" ("[v6 address]:port" too); port 25 unless it
// names another. Port 465 uses implicit TLS; on every other port STARTTLS is used whenever the server
// offers it. Certificates are verified: one that does not verify ends the exchange before the login.
// The login uses AUTH LOGIN; a server that offers no AUTH at all is used without one.
//
// A login goes only over TLS, except to a server on the loopback address: when the server offers no
// STARTTLS (or refuses it, or something on the way hides it), the exchange ends before AUTH and is
// answered as a refused login whose error says why (also written to standard output). The rule is
// decided from the address the exchange actually connected to, not from the server's name; a loopback
// server without TLS is then reached again at that very address for a login in clear.
//
// Secrets: the password is used only for the login; it never appears in an error text, a log line or
// the result.
//
// Threads: any thread; each call has its own handle.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::rpc {

// Whether a numeric address (as the socket layer gives it: "127.0.0.1", "::1", "::ffff:127.0.0.1") is
// the loopback address: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6. A name is not.
bool isLoopbackAddress(std::string_view numericAddress);

struct SmtpServer {
  std::string server;  // "host" or "host:port"
  std::string login;   // login and password both empty: no AUTH
  std::string password;
};

struct SmtpLimits {
  std::chrono::seconds connect{10};  // TCP connect (and TLS handshake)
  std::chrono::seconds total{60};    // the whole exchange
  // Set by another thread to abandon the exchange (it then ends as failed); may be null.
  const std::atomic<bool>* cancel = nullptr;
  // Whether a login may go without TLS to the peer at this numeric address. Every caller keeps
  // the loopback rule; a test puts in another to play a distant server on loopback.
  bool (*clearLoginAllowed)(std::string_view numericAddress) = isLoopbackAddress;
};

enum class SmtpStatus {
  sent,               // the server accepted the message (or, for smtpLogin, the login)
  authRefused,        // the server refused the login, or it was not sent for want of TLS
  unreachable,        // no connection (not a server text, name not resolved, refused, no greeting in time)
  recipientsRefused,  // the server refused the recipients
  failed,             // anything else (sender refused, data refused, time limit, transport error)
};

struct SmtpResult {
  SmtpStatus status = SmtpStatus::failed;
  // The server's final reply code to the login (235 accepted, 535 refused, ...); 0 when no login was
  // attempted (none asked for, or the exchange ended before it).
  int authReply = 0;
  // What went wrong, for the log (never the password).
  std::string error;
};

// An attachment carried as its own MIME part, base64 encoded.
struct SmtpAttachment {
  std::string contentType;  // e.g. "text/calendar; name=attFile.vcs"
  std::string data;
};

// A MIME message: Date, From, To and Subject headers, a multipart/mixed body whose first part is
// text/plain holding text (CRLF line ends; quoted-printable UTF-8 when it is not ASCII), then the
// attachments. Header texts containing line breaks are folded to one line so that no text can add a
// header or a recipient; a header text that is not ASCII goes as UTF-8 encoded words.
struct SmtpMimeMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string text;
  std::vector<SmtpAttachment> attachments;
};

// Sends a MIME message from `from` (envelope) to `recipients`.
SmtpResult smtpSendMime(const SmtpServer& server, const std::string& from,
                        const std::vector<std::string>& recipients, const SmtpMimeMessage& message,
                        const SmtpLimits& limits);

// Sends a ready message text (headers, an empty line, the body) as it is, apart from line endings
// made CRLF and dot-stuffing. Envelope addresses with line breaks are folded to one line, as headers.
SmtpResult smtpSendRaw(const SmtpServer& server, const std::string& from,
                       const std::vector<std::string>& recipients, const std::string& message,
                       const SmtpLimits& limits);

// Connects, logs in with the server's login and password, and ends the session (NOOP, QUIT; no mail
// transaction): sent when the login was accepted (or no login was asked for), authRefused or
// unreachable when it was refused or no server answered, failed otherwise.
SmtpResult smtpLogin(const SmtpServer& server, const SmtpLimits& limits);

}  // namespace domivo::rpc
