// Feeds arbitrary bytes to the SMTP client as everything a server says: a loopback peer sends the
// input as soon as the client connects, then ends its side, and the client logs in (AUTH LOGIN) and
// ends the session. A server that offers no TLS is connected to again (a login goes in clear only to
// loopback, over a fresh connection), so the peer answers every connection the same way. Never a crash or a
// hang past the time limit, one of the five outcomes, and the password never appears in the result.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "rpc/smtp_client.h"

namespace {

constexpr const char* kPassword = "pw-7f3a9c";

// A listening loopback socket on a free port.
int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::rpc;
  static int port = 0;
  static const int listener = listenLoopback(port);
  // The peer serves connections until the client is done; a byte on the pipe wakes it then.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) std::abort();
  std::thread peer([&] {
    for (;;) {
      pollfd ready[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) <= 0) continue;
      if ((ready[1].revents & POLLIN) != 0) break;
      const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(conn, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(conn, SHUT_WR);
      char buffer[4096];
      while (::recv(conn, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(conn);
    }
  });
  SmtpLimits limits;
  limits.connect = std::chrono::seconds(2);
  limits.total = std::chrono::seconds(2);
  const SmtpResult result = smtpLogin({"127.0.0.1:" + std::to_string(port), "ann", kPassword}, limits);
  [[maybe_unused]] const ssize_t woke = ::write(wake[1], "x", 1);
  peer.join();
  ::close(wake[0]);
  ::close(wake[1]);
  if (result.error.find(kPassword) != std::string::npos) std::abort();
  switch (result.status) {
    case SmtpStatus::sent:
    case SmtpStatus::authRefused:
    case SmtpStatus::unreachable:
    case SmtpStatus::recipientsRefused:
    case SmtpStatus::failed:
      break;
    default:
      std::abort();
  }
  return 0;
}
