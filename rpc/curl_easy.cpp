/*
 * Runs one blocking HTTP transfer on a fresh libcurl handle and turns its outcome into a CurlReply
 * or an IOError. While curl_easy_perform runs, libcurl calls onData with each piece of the body
 * and, if a stop is possible, onProgress. Both report back through their return value, and perform
 * then works out why the transfer ended.
 */
#include "rpc/curl_easy.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/errors.h"

namespace domivo::rpc::detail {

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  size_t limit;
  bool overflow = false;
};

// The check comes before the append, so the body never passes the limit: with a limit of 10 and 8
// bytes held, a piece of 3 is refused whole and the body stays at 8.
size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl abort the transfer
  }
  sink->body->append(data, n);
  return n;
}

// Asks libcurl to abandon the transfer once a stop is requested; libcurl calls it about once a second
// while it waits, and more often while data moves.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

CurlReply perform(const CurlRequest& request) {
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) throw IOError("cannot start an HTTP transfer");
  CurlReply reply;
  Sink sink{&reply.body, request.maxReplyBytes};
  char errorText[CURL_ERROR_SIZE] = "";
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& line : request.headers) {
    // On failure the old list is still owned by headers and is freed by the throw. On success
    // grown is usually the same head pointer, so without the release, reset would free the list
    // just extended.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw IOError("out of memory");
    headers.release();
    headers.reset(grown);
  }

  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // several threads transfer at once
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  if (request.stop.stop_possible()) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.stop);
    // libcurl leaves the progress callback uncalled unless this is switched to 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Domivo");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so request.body must stay unchanged until the transfer ends;
    // the explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl_easy_perform(c);
  // Checked before rc, because libcurl reports the refused piece only as a general write error.
  if (sink.overflow) throw IOError("reply larger than " + std::to_string(request.maxReplyBytes) + " bytes");
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw IOError("the transfer was stopped");
  if (rc != CURLE_OK) throw IOError(errorText[0] ? errorText : curl_easy_strerror(rc));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace domivo::rpc::detail
