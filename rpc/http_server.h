// The HTTP/1.0 server under both XML-RPC servers (the request server and the messaging control
// server): one request per connection, the connection closed after the reply, no request log.
//
// Requests are read from many connections at once, but the handler runs for one request at a time, on
// the thread that called serve(). So a client that connects and stays silent (or trickles bytes) holds
// only its own connection, never the server: each connection has a whole-request deadline
// (HttpLimits::readTimeout) after which it is closed without a reply.
//
// Admission, in this order: the peer filter at accept (admitOnly), the request filter once the request
// has been read (admitRequests); each refuses with 403.
//
// Limits: a header block over maxHeaderBytes or a body over maxBodyBytes is answered 413 and the
// connection closed; a malformed request is answered 400. While maxConnections connections are open,
// new clients wait in the listen backlog until one ends.
//
// Thread rule: construct, serve() and port() from one thread; stop() from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace domivo::rpc {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the request path as sent, e.g. "/RPC2" or "/userImg/a.gif"
  std::string body;
  // The header fields as sent, in order (names as the client spelled them).
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string peer;   // the client's address ("127.0.0.1", "::1"); empty when not read from a socket
  int version = 10;   // the request line's HTTP version: 10 or 11
  int localPort = 0;  // the port the connection arrived on; 0 when not read from a socket

  // The value of the first field with this name (letter case ignored), or "" when there is none.
  std::string header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/xml";
  // true: body is written to the socket exactly as it is (status line and headers included by the
  // handler), nothing added.
  bool raw = false;
  // Further header fields of a reply that is not raw (ETag, Cache-Control, ...), written as given.
  std::vector<std::pair<std::string, std::string>> headers{};
};

struct HttpLimits {
  size_t maxHeaderBytes = 8 * 1024;
  size_t maxBodyBytes = 8 * 1024 * 1024;
  std::chrono::milliseconds readTimeout{5000};    // whole request, from accept to the last body byte
  std::chrono::milliseconds writeTimeout{30000};  // whole reply
  size_t maxConnections = 64;                     // connections being read or written at once
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // Asked with the client's address as each connection is accepted; false: the client is answered 403
  // with no body and nothing it sends is read (refusing clients is the filter's to log).
  using PeerFilter = std::function<bool(const std::string& peerAddress)>;
  // Asked with each request once it has been read in full, before the handler; false: the request is
  // answered 403 with a short plain-text body and the handler never sees it (refusing requests is the
  // filter's to log). Runs on the serving thread, like the handler.
  using RequestFilter = std::function<bool(const HttpRequest& request)>;

  // Binds and listens on bindAddress ("" or "0.0.0.0": all interfaces) at port (0: a free port).
  // Throws IOError with the system's text when the address cannot be bound.
  HttpServer(const std::string& bindAddress, int port, Handler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Sets the filter every later connection passes (construct-time thread only, before serve()).
  void admitOnly(PeerFilter filter);
  // Sets the filter every later request passes (construct-time thread only, before serve()).
  void admitRequests(RequestFilter filter);

  // The port actually bound.
  int port() const;

  // Serves on the calling thread until stopRequested() returns true (asked at least every 200 ms) or
  // stop() is called. Open connections are closed when serve() returns. May be called again.
  void serve(const std::function<bool()>& stopRequested);

  // Ends serve() promptly. Thread-safe; a stop() before serve() makes the next serve() return at once.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // the Asio machinery; see http_server.cpp
};

}  // namespace domivo::rpc
