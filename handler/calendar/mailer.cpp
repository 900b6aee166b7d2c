#include "handler/calendar/mailer.h"

#include <exception>
#include <vector>

#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"

namespace domivo::handler::calendar {

namespace {

constexpr char kDefaultSubject[] = "Domivo Reminder";
constexpr char kAttachmentType[] = "text/calendar; name=attFile.vcs";

// Console lines.
constexpr char kInvalidServer[] = "Invalid Server Name ";
constexpr char kMailNotSent[] = "MAIL NOT SENT ";
constexpr char kAuthFailed[] = "SMTP SERVER Authentication failed";
// Application log lines.
constexpr char kReturnCode[] = "info : SMTP Return Code : ";
constexpr char kMailerError[] = "error :  class   calendarHandler;  method   mailer ; ";

std::string trimmed(std::string_view text) { return std::string(trim(text)); }

// Line breaks of a header text as blanks, so that the text cannot start another header.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

rpc::SmtpServer serverOf(std::string_view server, std::string_view login, std::string_view password) {
  return {trimmed(server), trimmed(login), trimmed(password)};
}

// Runs one exchange and turns its outcome into a result code, writing the console and log lines
// that go with it. The login reply code is logged whenever a login was made; the password never is.
template <class Exchange>
std::optional<int> send(const rpc::SmtpServer& server, applog::Log& log, Exchange&& exchange) {
  try {
    rpc::SmtpResult result = exchange();
    bool loginAsked = !server.login.empty() || !server.password.empty();
    if (result.status == rpc::SmtpStatus::unreachable) {
      toConsole(kInvalidServer);
      return kMailServerUnreachable;
    }
    if (loginAsked && result.authReply != 0) log.write(kReturnCode + std::to_string(result.authReply));
    switch (result.status) {
      case rpc::SmtpStatus::sent:
        return kMailSent;
      case rpc::SmtpStatus::authRefused:
        toConsole(kAuthFailed);
        // Why no login was sent (no TLS to a distant server) belongs where the family looks.
        if (!result.error.empty()) log.write(result.error);
        return kMailAuthRefused;
      case rpc::SmtpStatus::recipientsRefused:
        toConsole(kMailNotSent);
        return kMailRecipientsRefused;
      case rpc::SmtpStatus::unreachable:
      case rpc::SmtpStatus::failed:
        break;
    }
    throw IOError(result.error);
  } catch (const std::exception& e) {
    log.write(describe(e));
    log.write(kMailerError);
    return std::nullopt;
  }
}

}  // namespace

rpc::SmtpLimits requestThreadLimits() { return {std::chrono::seconds(5), std::chrono::seconds(15), nullptr}; }

rpc::SmtpLimits senderThreadLimits() { return {std::chrono::seconds(10), std::chrono::seconds(60), nullptr}; }

std::optional<int> mailer(const MailRequest& request, applog::Log& log, const rpc::SmtpLimits& limits) {
  std::string recipient = trimmed(request.recipient);
  std::string sender = trimmed(request.sender);
  // Reminder requests come with an empty sender. Filling it in before the branch below gives text
  // messages the same fallback.
  if (sender.empty()) sender = recipient;
  if (request.subject == kSmsSubject) {
    // The attachment is not handed on: a text message consists of its addresses and text.
    return smsmailer(sender, recipient, request.message, request.server, request.login, request.password, log,
                     limits);
  }

  rpc::SmtpMimeMessage message;
  message.from = sender;
  message.to = recipient;
  message.subject = request.subject.empty() ? std::string(kDefaultSubject) : request.subject;
  message.text = request.message;
  if (!request.attachment.empty()) message.attachments.push_back({kAttachmentType, request.attachment});

  rpc::SmtpServer server = serverOf(request.server, request.login, request.password);
  // The lambda delays the call until send is inside its try block, so exceptions from the exchange
  // are caught there. Capturing by reference works because send runs it before returning.
  return send(server, log, [&] { return rpc::smtpSendMime(server, sender, {recipient}, message, limits); });
}

std::optional<int> smsmailer(const std::string& fr, const std::string& to, const std::string& mssg,
                             const std::string& sername, const std::string& userName, const std::string& pwd,
                             applog::Log& log, const rpc::SmtpLimits& limits) {
  std::string sender = trimmed(fr);
  std::vector<std::string> recipients;
  std::string joined;
  // For "ann  bob" the passes take "ann", then an empty piece between the two blanks, which is
  // skipped, then "bob"; joined becomes "ann, bob".
  for (size_t start = 0; start < to.size();) {
    size_t end = start;
    while (end < to.size() && !isWhiteSpace(to[end])) ++end;
    if (end > start) {
      recipients.push_back(to.substr(start, end - start));
      if (!joined.empty()) joined += ", ";
      joined += recipients.back();
    }
    start = end + 1;
  }
  // The empty line separates header from text. The sender needs oneLine to stay on its header
  // line; the recipients were already split at white space.
  std::string message = "From: " + oneLine(sender) + "\r\nTo: " + joined + "\r\n\r\n" + trimmed(mssg);

  rpc::SmtpServer server = serverOf(sername, userName, pwd);
  return send(server, log, [&] { return rpc::smtpSendRaw(server, sender, recipients, message, limits); });
}

}  // namespace domivo::handler::calendar
