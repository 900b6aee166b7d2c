// Service states for the service manager, through the notification socket protocol: one datagram of
// "KEY=value" lines sent to the socket named by NOTIFY_SOCKET ("@" begins an abstract address).
#pragma once

#include <string>

namespace domivo::host {

// Sends `text` when NOTIFY_SOCKET is set. 0 when sent or when the variable is unset (nothing to tell);
// -1 with errno set when it could not be sent.
int notifyServiceManager(const std::string& text);

}  // namespace domivo::host
