#include "rpc/smtp_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/clock.h"
#include "base/failure.h"
#include "base/text.h"

namespace domivo::rpc {

bool isLoopbackAddress(std::string_view numericAddress) {
  const std::string text(numericAddress);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

constexpr int kDefaultPort = 25;
constexpr int kImplicitTlsPort = 465;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using SlistPtr = std::unique_ptr<curl_slist, ListDeleter>;

void append(SlistPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw std::bad_alloc();
  list.release();
  list.reset(grown);
}

// ---- texts ----

// One line: every line break (and NUL, which would cut the text short) becomes a blank, so a header
// value or an envelope address cannot start another header or another command.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

// Every line ending (CR LF, lone LF, lone CR) as CR LF, as the mail transaction requires.
std::string crlfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Whether every line fits the 998 characters a mail line may have.
bool shortLines(std::string_view crlfText) {
  size_t start = 0;
  while (start <= crlfText.size()) {
    size_t end = crlfText.find("\r\n", start);
    if (end == std::string_view::npos) end = crlfText.size();
    if (end - start > 998) return false;
    start = end + 2;
  }
  return true;
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A header text as it goes on the wire: ASCII as it is; anything else as encoded words of UTF-8 in
// base64, each holding whole characters and short enough for a header line.
std::string headerText(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  constexpr size_t kChunk = 45;  // 60 base64 characters per word
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + kChunk);
    // Never split a character: back up over continuation bytes.
    while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// The date header's value, local time with its offset.
std::string mailDate() {
  const std::tm local = clock::localTime(clock::now());
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return buf;
}

// ---- the server text ----

bool hostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// The name this machine gives in its greeting: its host name when that is a plain name.
std::string greetingName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  for (const char* p = name; *p; ++p) {
    if (!hostChar(*p)) return "localhost";
  }
  return name;
}

// A server text taken apart: the host as the URL carries it (an IPv6 address in brackets) and the port.
struct ServerAddress {
  std::string host;
  int port = kDefaultPort;
  // The host without brackets, when it is a numeric address rather than a name.
  std::optional<std::string> numeric() const {
    std::string bare = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    unsigned char buf[sizeof(in6_addr)];
    if (inet_pton(AF_INET, bare.c_str(), buf) == 1 || inet_pton(AF_INET6, bare.c_str(), buf) == 1)
      return bare;
    return std::nullopt;
  }
  std::string url() const {
    std::string scheme = port == kImplicitTlsPort ? "smtps://" : "smtp://";
    return scheme + host + ":" + std::to_string(port) + "/" + greetingName();
  }
};

// "host" or "host:port" ("[v6 address]:port" too) taken apart, or nothing when the text is not a plain
// host name with an optional port (so nothing in it can change the URL's meaning).
std::optional<ServerAddress> parseServer(std::string_view text) {
  const std::optional<HostAndPort> split = splitHostPort(text);
  if (!split) return std::nullopt;
  const std::string_view host = split->host;
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    if (host.size() < 3) return std::nullopt;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
    }
  } else {
    for (char c : host) {
      if (!hostChar(c)) return std::nullopt;
    }
  }
  return ServerAddress{std::string(host), split->port != 0 ? split->port : kDefaultPort};
}

// ---- one exchange ----

// What the exchange has reached, from the command and reply lines libcurl reports. The lines sent
// between AUTH and its final reply carry the login and password: they are never looked at.
struct Progress {
  std::string lastVerb;  // the verb of the last command sent ("MAIL", "RCPT", ...)
  int lastReply = 0;     // the code of the last reply line received
  bool authInProgress = false;
  bool quitting = false;  // after QUIT the phase reached stays as it was
  int authReply = 0;
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* p = static_cast<Progress*>(user);
  std::string_view line(data, size);
  if (p->quitting) return 0;
  if (type == CURLINFO_HEADER_OUT) {
    if (p->authInProgress) return 0;
    size_t end = line.find_first_of(" :\r\n");
    std::string verb(line.substr(0, end));
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (verb == "QUIT") {
      p->quitting = true;
      return 0;
    }
    p->lastVerb = verb;
    if (verb == "AUTH") p->authInProgress = true;
  } else if (type == CURLINFO_HEADER_IN) {
    if (line.size() < 3) return 0;
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
      code = code * 10 + (line[i] - '0');
    }
    p->lastReply = code;
    if (p->authInProgress && code != 334) {  // 334: the server asks for the next part of the login
      p->authInProgress = false;
      p->authReply = code;
    }
  }
  return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* p = static_cast<Progress*>(user);
  if (p->cancel != nullptr && p->cancel->load()) {
    p->cancelled = true;
    return 1;  // makes curl abandon the exchange
  }
  return 0;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

struct Upload {
  std::string_view rest;
};

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  size_t n = std::min(size * count, u->rest.size());
  std::copy_n(u->rest.data(), n, buffer);
  u->rest.remove_prefix(n);
  return n;
}

bool loginAsked(const SmtpServer& server) { return !server.login.empty() || !server.password.empty(); }

// A handle set up for server at address: URL, TLS, login, limits and the progress tracking.
std::unique_ptr<CURL, EasyDeleter> openHandle(const SmtpServer& server, const ServerAddress& address,
                                              const SmtpLimits& limits, Progress& progress, char* errorText) {
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) throw std::bad_alloc();
  CURL* c = h.get();
  progress.cancel = limits.cancel;
  const std::string url = address.url();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // several threads send at once
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
  // STARTTLS whenever the server offers it, and no login without it (Exchange::perform decides the
  // loopback case); a certificate that does not verify ends the exchange rather than falling back to
  // plain text.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(loginAsked(server) ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (loginAsked(server)) {
    curl_easy_setopt(c, CURLOPT_USERNAME, server.login.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }
  // The command and reply lines reach onDebug only with the verbose switch on; onDebug prints nothing.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &progress);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  return h;
}

bool beforeGreeting(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

SmtpResult outcome(CURLcode rc, const Progress& p, const char* errorText) {
  SmtpResult result;
  result.authReply = p.authReply;
  if (rc == CURLE_OK) {
    result.status = SmtpStatus::sent;
    return result;
  }
  result.error = errorText[0] ? errorText : curl_easy_strerror(rc);
  if (!p.lastVerb.empty()) {
    result.error += " (last command " + p.lastVerb + ", reply " + std::to_string(p.lastReply) + ")";
  }
  if (p.cancelled) {
    result.status = SmtpStatus::failed;
    result.error = "abandoned: " + result.error;
  } else if (rc == CURLE_LOGIN_DENIED) {
    result.status = SmtpStatus::authRefused;
  } else if (p.lastReply == 0 && beforeGreeting(rc)) {
    result.status = SmtpStatus::unreachable;
  } else if (p.lastVerb == "RCPT" && p.lastReply >= 400) {
    result.status = SmtpStatus::recipientsRefused;
  } else {
    result.status = SmtpStatus::failed;
  }
  return result;
}

// One SMTP exchange: a handle set up for the server, with the progress tracking and the error text the
// handle points at (so it is neither copied nor moved).
class Exchange {
 public:
  Exchange(const SmtpServer& server, const SmtpLimits& limits)
      : limits_(limits), loginAsked_(loginAsked(server)) {
    std::optional<ServerAddress> address = parseServer(server.server);
    if (!address) {
      refusal_ = {SmtpStatus::unreachable, 0, "not a server name: \"" + oneLine(server.server) + "\""};
      return;
    }
    address_ = std::move(*address);
    handle_ = openHandle(server, address_, limits, progress_, errorText_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Null when the server text is not usable; refusal() then says why.
  CURL* handle() const { return handle_.get(); }
  const SmtpResult& refusal() const { return refusal_; }
  // Sets the mail transaction's envelope (the handle must be usable); kept here for the transfer.
  void setEnvelope(const std::string& from, const std::vector<std::string>& recipients) {
    fromLine_ = oneLine(from);
    curl_easy_setopt(handle_.get(), CURLOPT_MAIL_FROM, fromLine_.c_str());
    for (const std::string& r : recipients) append(rcpt_, oneLine(r));
    curl_easy_setopt(handle_.get(), CURLOPT_MAIL_RCPT, rcpt_.get());
  }
  // Runs the exchange set up on handle() and reads its outcome. rewind (may be empty) puts the
  // upload back at its start before the exchange is run a second time.
  SmtpResult perform(const std::function<void()>& rewind = {}) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    CURLcode rc = curl_easy_perform(handle_.get());
    // CURLE_USE_SSL_FAILED: a login was asked for and the server gave no TLS; nothing was sent
    // after EHLO.
    if (rc != CURLE_USE_SSL_FAILED || !loginAsked_ || progress_.cancelled) {
      return outcome(rc, progress_, errorText_);
    }
    char* primary = nullptr;
    curl_easy_getinfo(handle_.get(), CURLINFO_PRIMARY_IP, &primary);
    const std::string peer = primary != nullptr ? primary : "";
    if (peer.empty() || !limits_.clearLoginAllowed(peer)) {
      const std::string where = address_.numeric() ? "at " + peer : address_.host + " at " + peer;
      SmtpResult refused{SmtpStatus::authRefused, 0,
                         "the login was not sent: the mail server " + where + " gives no TLS (" + errorText_ +
                             "), and a login goes without TLS only to a server on the loopback address"};
      toConsole("SMTP: " + refused.error);
      return refused;
    }
    // A loopback server without TLS: once more, at the very address just checked, with the login
    // in clear.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.total) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (left.count() <= 0) return outcome(CURLE_OPERATION_TIMEDOUT, progress_, errorText_);
    CURL* c = handle_.get();
    if (!address_.numeric()) {
      const std::string pinned = peer.find(':') != std::string::npos ? "[" + peer + "]" : peer;
      append(resolve_, address_.host + ":" + std::to_string(address_.port) + ":" + pinned);
      curl_easy_setopt(c, CURLOPT_RESOLVE, resolve_.get());
    }
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    progress_ = Progress{};
    progress_.cancel = limits_.cancel;
    errorText_[0] = '\0';
    if (rewind) rewind();
    return outcome(curl_easy_perform(c), progress_, errorText_);
  }

 private:
  const SmtpLimits limits_;
  const bool loginAsked_;
  ServerAddress address_;
  std::string fromLine_;
  SlistPtr rcpt_;
  SlistPtr resolve_;
  Progress progress_;
  char errorText_[CURL_ERROR_SIZE] = "";
  SmtpResult refusal_;
  std::unique_ptr<CURL, EasyDeleter> handle_;  // last: set up from the members above
};

}  // namespace

SmtpResult smtpSendMime(const SmtpServer& server, const std::string& from,
                        const std::vector<std::string>& recipients, const SmtpMimeMessage& message,
                        const SmtpLimits& limits) {
  Exchange exchange(server, limits);
  CURL* c = exchange.handle();
  if (c == nullptr) return exchange.refusal();

  exchange.setEnvelope(from, recipients);

  SlistPtr headers;
  append(headers, "Date: " + mailDate());
  append(headers, "From: " + headerText(oneLine(message.from)));
  append(headers, "To: " + headerText(oneLine(message.to)));
  append(headers, "Subject: " + headerText(oneLine(message.subject)));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  if (!mime) throw std::bad_alloc();
  std::string text = crlfLines(message.text);
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_data(part, text.data(), text.size());
  if (isAscii(text)) {
    curl_mime_type(part, "text/plain");
    if (!shortLines(text)) curl_mime_encoder(part, "quoted-printable");
  } else {
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
  }
  for (const SmtpAttachment& attachment : message.attachments) {
    part = curl_mime_addpart(mime.get());
    curl_mime_data(part, attachment.data.data(), attachment.data.size());
    curl_mime_type(part, oneLine(attachment.contentType).c_str());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  return exchange.perform();
}

SmtpResult smtpSendRaw(const SmtpServer& server, const std::string& from,
                       const std::vector<std::string>& recipients, const std::string& message,
                       const SmtpLimits& limits) {
  Exchange exchange(server, limits);
  CURL* c = exchange.handle();
  if (c == nullptr) return exchange.refusal();

  exchange.setEnvelope(from, recipients);

  // libcurl escapes a leading dot of every CR LF line of the upload and ends the data itself.
  std::string data = crlfLines(message);
  Upload upload{data};
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));

  return exchange.perform([&] { upload.rest = data; });
}

SmtpResult smtpLogin(const SmtpServer& server, const SmtpLimits& limits) {
  Exchange exchange(server, limits);
  CURL* c = exchange.handle();
  if (c == nullptr) return exchange.refusal();
  // Greeting, EHLO (STARTTLS), AUTH, then one harmless command without a mail transaction; QUIT
  // follows when the handle is closed.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  return exchange.perform();
}

}  // namespace domivo::rpc
