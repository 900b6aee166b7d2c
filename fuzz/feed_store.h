// The calendar feed's setting for fuzz targets: a scratch store (fuzz_workdir.h) with the record
// classes registered, one family member "Ann" on the family page, one appointment, and the feed token.
// Header only.
#pragma once

#include <mutex>
#include <string>

#include "base/value.h"
#include "fuzz/fuzz_workdir.h"
#include "handler/setup/feed_token.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/records.h"
#include "records/setup/setup_page_list_obj.h"

namespace domivo::fuzzing {

// The feed token of the scratch store, made on the first call.
inline const std::string& feedStoreToken() {
  static const std::string token = [] {
    workDir();
    records::registerRecordClasses();
    MutexLock lock(odb::storeMutex());
    return handler::setup::feedToken();
  }();
  return token;
}

// target with every "{token}" replaced by the token, so inputs can name a valid feed address.
inline std::string withToken(std::string target) {
  const std::string& token = feedStoreToken();
  for (size_t at = target.find("{token}"); at != std::string::npos; at = target.find("{token}", at)) {
    target.replace(at, 7, token);
    at += token.size();
  }
  return target;
}

}  // namespace domivo::fuzzing
