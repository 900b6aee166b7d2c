// Sending one mail request: the calendar's sender threads hand each queued request to mailer(), and
// the household set-up's test mail calls it directly for its result code.
//
// Secrets: a request carries its password unsealed, in memory only; mailer() writes neither the
// password nor the login exchange to any log or console line.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <optional>
#include <string>

#include "applog/app_log.h"
#include "rpc/smtp_client.h"

namespace domivo::handler::calendar {

// The subject that marks a text message.
inline constexpr char kSmsSubject[] = "sms";

// One element of the mail queue. Each request carries its own texts, so a sender never reads data that
// a later request could change.
struct MailRequest {
  std::string sender;  // empty: the recipient's own address
  std::string recipient;
  std::string message;
  std::string server;  // "host" or "host:port"
  std::string login;
  std::string password;    // unsealed
  std::string subject;     // "sms": a text message; empty: the default subject
  std::string attachment;  // the vCalendar text; empty: no attachment
};

// Result codes of mailer() and smsmailer().
inline constexpr int kMailSent = 1;
inline constexpr int kMailAuthRefused = 0;
inline constexpr int kMailServerUnreachable = 2;
inline constexpr int kMailRecipientsRefused = 4;

// Time limits of an exchange on the request thread (test mail, server check): short, so other clients
// are answered again within seconds when a mail server never answers.
rpc::SmtpLimits requestThreadLimits();
// Time limits of an exchange on a sender thread.
rpc::SmtpLimits senderThreadLimits();

// Sends request: a MIME message with the attachment as "text/calendar; name=attFile.vcs", or, for the
// subject "sms", smsmailer's plain message. Answers kMailSent, kMailAuthRefused,
// kMailServerUnreachable, kMailRecipientsRefused, or nothing on other failures (after its log line).
std::optional<int> mailer(const MailRequest& request, applog::Log& log, const rpc::SmtpLimits& limits);

// A text message: "From: " fr CRLF "To: " the recipients (to split at blanks) joined by ", " CRLF CRLF,
// then mssg trimmed. Results as mailer().
std::optional<int> smsmailer(const std::string& fr, const std::string& to, const std::string& mssg,
                             const std::string& sername, const std::string& userName, const std::string& pwd,
                             applog::Log& log, const rpc::SmtpLimits& limits);

}  // namespace domivo::handler::calendar
