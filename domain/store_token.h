// The store-transaction token every domain service takes: the proof, in the call's type, that the
// calling thread holds odb::storeMutex() and so owns the thread's transaction (odb/store.h) for as
// long as the call runs. A service reads and changes records only through the token's holder; it never
// takes the lock, never commits and never waits on another thread.
//
// The token carries nothing and costs nothing; it cannot be copied, so a service cannot keep it past
// the call. Who makes one says so at the call site:
//  - heldByDispatcher(): a handler operation, whose dispatcher holds the lock while the request runs
//    (handler/handler.h);
//  - takenHere(): code that took the lock itself (a thread unit, a test); checked at run time.
#pragma once

#include "odb/store.h"

namespace domivo::domain {

class StoreToken {
 public:
  // REQUIRES: odb::storeMutex() held by the calling thread for the life of the token.
  static StoreToken heldByDispatcher() { return StoreToken(); }

  // Ends the process unless the calling thread holds odb::storeMutex().
  static StoreToken takenHere() {
    odb::storeMutex().AssertHeld();
    return StoreToken();
  }

  StoreToken(const StoreToken&) = delete;
  StoreToken& operator=(const StoreToken&) = delete;

 private:
  StoreToken() = default;
};

}  // namespace domivo::domain
