// The one background-worker idiom: a std::jthread whose work takes the thread's std::stop_token, and
// waits only in ways that a stop request ends at once (this wait, or a condition_variable_any wait
// given the token). The owner's destructor then needs nothing but the jthread's own: it requests the
// stop and joins.
//
//   std::jthread worker_{[this](std::stop_token stop) {
//     while (waitUnlessStopped(stop, kInterval)) doOneRound();
//   }};
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace domivo {

// Waits for `delay` or until a stop is requested on `stop`, whichever comes first. True when the whole
// delay passed without a stop request.
template <class Rep, class Period>
bool waitUnlessStopped(const std::stop_token& stop, std::chrono::duration<Rep, Period> delay) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> lock(mu);
  cv.wait_for(lock, stop, delay, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace domivo
