#include "rpc/smtp_client.h"

namespace domivo::rpc {

// Placeholder until the libcurl exchange lands: every call fails without touching the network.
SmtpResult smtpSendMime(const SmtpServer&, const std::string&, const std::vector<std::string>&,
                        const SmtpMimeMessage&, const SmtpLimits&) {
  return {SmtpStatus::failed, 0, "not built yet"};
}

SmtpResult smtpSendRaw(const SmtpServer&, const std::string&, const std::vector<std::string>&,
                       const std::string&, const SmtpLimits&) {
  return {SmtpStatus::failed, 0, "not built yet"};
}

SmtpResult smtpLogin(const SmtpServer&, const SmtpLimits&) {
  return {SmtpStatus::failed, 0, "not built yet"};
}

}  // namespace domivo::rpc
