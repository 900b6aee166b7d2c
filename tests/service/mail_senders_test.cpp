/*
 * Runs MailSenders against a fake send function, so that queueing, thread limits, failures and
 * stopping can be checked without a mail server. A test posts requests, starts sender threads and
 * then waits on Recorder, whose callback runs on those threads and shares its mutex-guarded state
 * with the test thread. The recipient selects the behaviour: "hold" blocks until cancelled,
 * "throw" fails, and other names are recorded as sent. Most queue checks post before a thread is
 * started, which makes lengths and order predictable.
 */
#include "service/mail/mail_senders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "testing/scratch_store.h"

namespace domivo::service::mail {
namespace {

using namespace std::chrono_literals;

// What the sender threads handed over, with a way to wait for it and to hold a send in progress.
class Recorder {
 public:
  MailSenders::Send send() {
    return [this](const MailRequest& request, const rpc::SmtpLimits& limits) {
      std::unique_lock lock(mu_);
      if (request.recipient == "hold") {
        holding_ = true;
        changed_.notify_all();
        // An exchange in progress: it ends when the senders stop and set the cancel flag, which it
        // polls as the SMTP client's progress callback does.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        // wait_for releases the mutex while it sleeps, so the test thread can still enter
        // waitHolding() during a held send. The deadline keeps a missing cancel from hanging the
        // run.
        while (!limits.cancel->load() && std::chrono::steady_clock::now() < give_up)
          changed_.wait_for(lock, 10ms);
        // Tells the two ways out of the loop apart: true if the flag was set, false if the 30
        // seconds ran out.
        cancelled_ = limits.cancel->load();
        return;
      }
      // Thrown before the push_back, so a failed request never counts towards waitFor().
      if (request.recipient == "throw") throw IOError("the mail server went away");
      sent_.push_back(request.recipient);
      changed_.notify_all();
    };
  }

  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock lock(mu_);
    // On timeout the list is returned as it stands, so a lost request shows up as a failed
    // comparison and not as a hang.
    changed_.wait_for(lock, 10s, [&] { return sent_.size() >= count; });
    return sent_;
  }
  void waitHolding() {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, 10s, [&] { return holding_; });
  }
  bool cancelled() {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> sent_;
  bool holding_ = false;
  bool cancelled_ = false;
};

MailRequest to(const std::string& recipient) {
  MailRequest request;
  request.recipient = recipient;
  return request;
}

MailSenders::Options opts(size_t capacity, int maxThreads, std::chrono::milliseconds pause) {
  MailSenders::Options options;
  options.capacity = capacity;
  options.maxThreads = maxThreads;
  options.pause = pause;
  return options;
}

class MailSendersTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the log and the recorder and destroyed after them.
  testsupport::ScratchStore store_{"domivo-mail-senders"};
  applog::Log log_;
  Recorder recorder_;
};

TEST_F(MailSendersTest, RequestsWaitForTheFirstSenderAndGoOutInOrder) {
  MailSenders senders(log_, recorder_.send(), opts(10, 1, 0ms));
  for (const char* r : {"a", "b", "c"}) EXPECT_TRUE(senders.post(to(r)));
  EXPECT_EQ(senders.queued(), 3u);

  testing::internal::CaptureStdout();
  senders.startThread();
  EXPECT_EQ(recorder_.waitFor(3), (std::vector<std::string>{"a", "b", "c"}));
  senders.stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread started\n");
}

TEST_F(MailSendersTest, FurtherStartsBeyondTheLimitChangeNothing) {
  MailSenders senders(log_, recorder_.send(), opts(100, 2, 0ms));
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) senders.startThread();
  EXPECT_EQ(senders.threads(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread started\nThread started\n");

  // Both senders share the one queue; every request goes out exactly once.
  for (int i = 0; i < 20; ++i) senders.post(to(std::to_string(i)));
  std::vector<std::string> sent = recorder_.waitFor(20);
  // Two threads may deliver in either order. Sorting puts a request sent twice side by side, where
  // adjacent_find would see it.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end());
  EXPECT_EQ(sent.size(), 20u);
}

TEST_F(MailSendersTest, AFullQueueDropsTheNewestRequestWithALogLine) {
  MailSenders senders(log_, recorder_.send(), opts(2, 1, 0ms));
  EXPECT_TRUE(senders.post(to("first")));
  EXPECT_TRUE(senders.post(to("second")));
  // No sender is running yet, so nothing can leave the queue and the third post is certain to meet
  // the capacity of 2.
  EXPECT_FALSE(senders.post(to("third")));
  EXPECT_EQ(senders.queued(), 2u);
  EXPECT_NE(store_.appLog().find("the mail queue is full, a mail request was dropped"), std::string::npos);

  senders.startThread();
  EXPECT_EQ(recorder_.waitFor(2), (std::vector<std::string>{"first", "second"}));
}

TEST_F(MailSendersTest, AFailingSendIsReportedAndTheSenderGoesOn) {
  MailSenders senders(log_, recorder_.send(), opts(10, 1, 0ms));
  senders.post(to("throw"));
  senders.post(to("after"));
  testing::internal::CaptureStdout();
  senders.startThread();
  // With a single sender, "after" can only arrive if the thread that met the exception carried on.
  EXPECT_EQ(recorder_.waitFor(1), std::vector<std::string>{"after"});
  senders.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error in processor\n"), std::string::npos);
  EXPECT_NE(out.find("the mail server went away"), std::string::npos);
}

TEST_F(MailSendersTest, StopAbandonsAnExchangeInProgressAndEndsPausedSenders) {
  MailSenders senders(log_, recorder_.send(), opts(10, 2, 0ms));
  senders.post(to("hold"));
  senders.startThread();
  // Stopping before the send has begun could leave the request unsent and cancelled() false, so
  // the test first waits until the callback is inside its loop.
  recorder_.waitHolding();
  senders.post(to("never sent"));
  senders.stop();
  EXPECT_TRUE(recorder_.cancelled());
  EXPECT_EQ(senders.threads(), 0);
  EXPECT_FALSE(senders.post(to("after stop")));

  MailSenders paused(log_, recorder_.send(), opts(10, 1, 3600s));
  paused.startThread();
  paused.stop();  // returns without waiting out the hour
  EXPECT_EQ(paused.threads(), 0);
}

}  // namespace
}  // namespace domivo::service::mail
