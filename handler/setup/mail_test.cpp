// The mail settings page's checks against the mail server: the login check and the test mail.
//
// Both talk to the mail server on the request thread, which holds the store lock meanwhile: they use
// the short request-thread limits, so a server that never answers holds up other clients for seconds
// only. The password goes to the server alone: the log lines name the server and the login.
#include "base/text.h"
#include "handler/calendar/mailer.h"
#include "handler/setup/setup_internal.h"
#include "records/root_keys.h"

namespace domivo::handler::setup {

namespace {

constexpr char kTestMode[] = "Mail";
constexpr char kTestSubject[] = "Domivo test email successfully generated";
// testMail's answer when it fails itself (a member without mail settings, a missing field).
constexpr int kTestMailFailed = 3;

std::string strippedField(const ValueMap& map, const char* key) {
  return std::string(trim(map.get(key).asString()));
}

// The password of a page row: a protected one opened, an older plain one as it is.
std::string passwordOf(const ValueMap& row) {
  std::optional<std::string> plain = records::unprotectPassword(row.get("smtppassw").asString());
  if (!plain) throw ValueError("the mail server password cannot be opened");
  return std::string(trim(*plain));
}

}  // namespace

Value SetupHandler::serverAuthentication(const Value& rows) {
  return operation(
      "serverAuthentication", "checking the mail server logins", [&]() REQUIRES(odb::storeMutex()) -> Value {
        for (const Value& row : *rows.asList()) {
          const ValueMap& fields = *row.asMap();
          rpc::SmtpServer server{strippedField(fields, "servername"), strippedField(fields, "smtpuname"),
                                 passwordOf(fields)};
          log_App.write(std::string(kInfoPrefix) + "serverAuthentication  server " + server.server +
                        " login " + server.login);
          rpc::SmtpResult result = rpc::smtpLogin(server, calendar::requestThreadLimits());
          switch (result.status) {
            case rpc::SmtpStatus::sent:
              break;
            case rpc::SmtpStatus::unreachable:
            case rpc::SmtpStatus::authRefused:
              log_App.write(std::string(kInfoPrefix) + "serverAuthentication  refused: " + result.error);
              return Value(0);
            case rpc::SmtpStatus::recipientsRefused:
            case rpc::SmtpStatus::failed:
              throw IOError(result.error);
          }
        }
        return Value();
      });
}

Value SetupHandler::testMail(const Value& mode, const Value& test) {
  // The operation's own failures answer 3, while nothing stays the answer for a mailer failure and
  // for a text-mode test without the settings maps: answered tells the two apart.
  bool answered = false;
  Value out = operation("testMail", "sending a test mail", [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueMap& fields = *test.asMap();
    calendar::MailRequest request;
    request.recipient = strippedField(fields, "emailAddress");
    if (mode.isString() && mode.asString() == kTestMode) {
      request.sender = request.recipient;
      request.message = strippedField(fields, "message");
      request.subject = kTestSubject;
    } else {
      auto root = odb::storeRoot();
      if (!root->has_key(records::kEmailReminder) || !root->has_key(records::kSettings)) {
        answered = true;
        return Value();
      }
      std::string member = lowerAscii(fields.get("userName").asString());
      log_App.write(std::string(kInfoPrefix) + "testMail  member " + member);
      const ValueMap& mailSettings = *root->getItem(records::kEmailReminder).asMap()->get(member).asMap();
      request.sender = mailSettings.get("mailadd").asString();
      request.message = fields.get("message").asString();
      request.subject = calendar::kSmsSubject;
    }
    request.server = strippedField(fields, "servername");
    request.login = strippedField(fields, "smtpuname");
    request.password = passwordOf(fields);
    log_App.write(std::string(kInfoPrefix) + "testMail  server " + request.server + " login " +
                  request.login + " recipient " + request.recipient);

    std::optional<int> code = calendar::mailer(request, log_App, calendar::requestThreadLimits());
    log_App.write(std::string(kInfoPrefix) + "testMail  result " + (code ? std::to_string(*code) : "none"));
    answered = true;
    return code ? Value(*code) : Value();
  });
  return answered ? out : Value(kTestMailFailed);
}

}  // namespace domivo::handler::setup
