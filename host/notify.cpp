/*
 * Turns the socket name from the environment into a Unix address, then opens a datagram socket,
 * sends the whole text once and closes it, so no connection or state is kept between calls.
 */
#include "host/notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace domivo::host {

int notifyServiceManager(const std::string& text) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || path[0] == '\0') return 0;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path || (path[0] != '/' && path[0] != '@')) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(address.sun_path, path, length);
  if (path[0] == '@') address.sun_path[0] = '\0';
  // The length counts just the name's bytes, because in an abstract address each further byte,
  // even a NUL, would belong to the name.
  const socklen_t addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const ssize_t sent = ::sendto(fd, text.data(), text.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), addressLength);
  // close() may change errno, so the send's value is saved first.
  const int sendError = errno;
  ::close(fd);
  if (sent != static_cast<ssize_t>(text.size())) {
    errno = sent < 0 ? sendError : EMSGSIZE;
    return -1;
  }
  return 0;
}

}  // namespace domivo::host
