#include "service/mail/mail_senders.h"

#include <utility>

#include "base/errors.h"
#include "base/failure.h"
#include "handler/calendar/mailer.h"

namespace domivo::service::mail {
namespace {

constexpr const char* kThreadStartedLine = "Thread started";
constexpr const char* kSenderErrorLine = "error in processor";
constexpr const char* kQueueFullLine =
    "error :  class   calendarHandler ;  method  mailqueue ; the mail queue is full, a mail request was "
    "dropped";

}  // namespace

MailSenders::MailSenders(applog::Log& log, Send send, Options options)
    : log_(log), send_(std::move(send)), options_(std::move(options)) {}

MailSenders::~MailSenders() { stop(); }

bool MailSenders::post(MailRequest request) {
  {
    std::lock_guard lock(mu_);
    if (!stopping_ && queue_.size() < options_.capacity) {
      queue_.push_back(std::move(request));
      wake_.notify_one();
      return true;
    }
  }
  // Written after mu_ is released, so a slow log write does not hold up the senders.
  log_.write(kQueueFullLine);
  return false;
}

void MailSenders::startThread() {
  std::lock_guard lock(mu_);
  if (stopping_ || static_cast<int>(threads_.size()) >= options_.maxThreads) return;
  threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  toConsole(kThreadStartedLine);
}

void MailSenders::stop() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
    threads.swap(threads_);
  }
  cancel_ = true;
  // Every sender is asked before any is waited for; the jthreads' destructors join them.
  for (std::jthread& t : threads) t.request_stop();
}

size_t MailSenders::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

int MailSenders::threads() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(threads_.size());
}

bool MailSenders::take(const std::stop_token& stop, MailRequest* out) {
  std::unique_lock lock(mu_);
  if (wake_.wait_for(lock, stop, options_.pause, [] { return false; }), stop.stop_requested()) return false;
  if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return false;
  *out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void MailSenders::run(std::stop_token stop) {
  rpc::SmtpLimits limits = options_.limits;
  limits.cancel = &cancel_;
  MailRequest request;
  while (take(stop, &request)) {
    try {
      send_(request, limits);
    } catch (const std::exception& e) {
      toConsole(kSenderErrorLine);
      toConsole(describe(e));
    }
  }
}

MailSenders& mailSenders() {
  // Constructed before senders, so destroyed after it: the log outlives the joined threads that
  // use it.
  static applog::Log log;
  static MailSenders senders(
      log,
      [](const MailRequest& request, const rpc::SmtpLimits& limits) {
        handler::calendar::mailer(request, log, limits);
      },
      [] {
        MailSenders::Options options;
        options.limits = handler::calendar::senderThreadLimits();
        return options;
      }());
  return senders;
}

}  // namespace domivo::service::mail
