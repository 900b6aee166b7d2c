// Forwarding header: password sealing lives in records/setup/password_protection.h, where every
// handler that keeps a password reaches it. Kept for the calendar handler's units that still include
// this path; new code includes the records header.
#pragma once

#include "records/setup/password_protection.h"

namespace domivo::handler::setup {

using records::isProtected;
using records::keyFilePath;
using records::kProtectedPrefix;
using records::protectPassword;
using records::storedPassword;
using records::storeHoldsSealedValue;
using records::unprotectPassword;

}  // namespace domivo::handler::setup
