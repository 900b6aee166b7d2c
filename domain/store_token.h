// The store-transaction token every domain service takes: the proof, in the call's type, that the
// calling thread holds odb::storeMutex() and so owns the thread's transaction (odb/store.h) for as
// long as the call runs. A service reads and changes records only through the token's holder; it never
// takes the lock, never commits and never waits on another thread.
//
// The token carries nothing and costs nothing; it cannot be copied, so a service cannot keep it past
// the call. Who makes one says so at the call site:
//  - heldByDispatcher(): a handler operation, whose dispatcher holds the lock while the request runs
//    (handler/handler.h);
//  - takenHere(): code that took the lock itself (a thread unit, a test).
// Both check at run time that the lock is held. A service function is itself declared
// REQUIRES(odb::storeMutex()), so the compiler checks its callers too.
#pragma once

#include "odb/store.h"

namespace domivo::domain {

class StoreToken {
 public:
  // odb::storeMutex() is held by the calling thread for the life of the token. Both factories end the
  // process unless the calling thread holds it, and tell the compiler that it does from here on, so
  // the code that made a token may call what REQUIRES(odb::storeMutex()).
  static StoreToken heldByDispatcher() ASSERT_CAPABILITY(odb::storeMutex()) {
    odb::storeMutex().AssertHeld();
    return StoreToken();
  }
  static StoreToken takenHere() ASSERT_CAPABILITY(odb::storeMutex()) {
    odb::storeMutex().AssertHeld();
    return StoreToken();
  }

  StoreToken(const StoreToken&) = delete;
  StoreToken& operator=(const StoreToken&) = delete;

 private:
  StoreToken() = default;
};

}  // namespace domivo::domain
