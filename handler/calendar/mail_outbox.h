// Where the calendar's mail goes: a bounded queue that sender threads drain. The calendar handler only
// posts requests and asks for sender threads; the service owns the queue and the threads
// (service/mail/), so a request never waits for a mail server.
//
// Threads: post() and startThread() may be called from any thread.
#pragma once

#include "handler/calendar/mailer.h"

namespace domivo::handler::calendar {

class MailOutbox {
 public:
  virtual ~MailOutbox() = default;

  // Queues request for the sender threads. When the queue is full the request is dropped with a log
  // line and the answer is false.
  virtual bool post(MailRequest request) = 0;

  // Starts one more sender thread ("Thread started" to the console), unless the fixed number of sender
  // threads already runs; then it changes nothing.
  virtual void startThread() = 0;
};

}  // namespace domivo::handler::calendar
