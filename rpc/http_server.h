// The HTTP/1.0 server under both XML-RPC servers (the request server and the messaging control
// server): one request per connection, the connection closed after the reply, no request log.
//
// Requests are read from many connections at once, but the handler runs for one request at a time, on
// the thread that called serve(). So a client that connects and stays silent (or trickles bytes) holds
// only its own connection, never the server: each connection has a whole-request deadline
// (HttpLimits::readTimeout) after which it is closed without a reply.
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

namespace domivo::rpc {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the request path as sent, e.g. "/RPC2" or "/userImg/a.gif"
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/xml";
  // true: body is written to the socket exactly as it is (status line and headers included by the
  // handler), nothing added.
  bool raw = false;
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

  // Binds and listens on bindAddress ("" or "0.0.0.0": all interfaces) at port (0: a free port).
  // Throws IOError with the system's text when the address cannot be bound.
  HttpServer(const std::string& bindAddress, int port, Handler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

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
