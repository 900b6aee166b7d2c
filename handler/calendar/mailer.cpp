#include "handler/calendar/mailer.h"

namespace domivo::handler::calendar {

rpc::SmtpLimits requestThreadLimits() { return {std::chrono::seconds(5), std::chrono::seconds(15), nullptr}; }

rpc::SmtpLimits senderThreadLimits() { return {std::chrono::seconds(10), std::chrono::seconds(60), nullptr}; }

// Placeholder until the sending lands.
std::optional<int> mailer(const MailRequest&, applog::Log&, const rpc::SmtpLimits&) { return std::nullopt; }

std::optional<int> smsmailer(const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&, applog::Log&, const rpc::SmtpLimits&) {
  return std::nullopt;
}

}  // namespace domivo::handler::calendar
