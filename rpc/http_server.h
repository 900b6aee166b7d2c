// The HTTP/1.0 server under both XML-RPC servers (the request server and the messaging control
// server): one request per connection, the connection closed after the reply, no request log; except
// that a handler may keep an HTTP/1.1 client's connection open for its next request (HttpReply::
// keepAlive, for the sync routes, whose clients expect persistent connections). Request bodies may
// come chunked (Transfer-Encoding: chunked); their size counts against maxBodyBytes as it arrives.
//
// The handler runs for one request at a time, on the thread that called serve(); everything around it
// is asynchronous on that same thread: accepting, reading requests from many connections at once, and
// writing replies a piece at a time. So no client holds the server, only its own connection:
//   - a request must arrive whole within HttpLimits::readTimeout of the accept (the header block
//     included: a client that stays silent or trickles bytes is closed without a reply);
//   - each piece of a reply (up to 64 KiB) must be taken by the client within writeTimeout, or the
//     connection is closed (a client that stops reading is cut off; one that reads slowly is not);
//   - a reply's bytes are held in memory until sent; a body given as a stream (a picture file) is read
//     a piece at a time as the client takes it, never whole.
//
// Caps, and who pays when one is reached. A new connection is always accepted; when its address
// already has maxConnectionsPerAddress connections, the least active of those is closed to make room,
// and when maxConnections are open in all, the least active of all. The same rule frees memory: when
// the bytes held for requests and replies pass maxBufferedBytes, the least active other connections
// holding bytes are closed until they fit. "Least active": a connection answered with an error that
// only waits to close comes first; then the one whose last sign of life is oldest, that being the last
// reply piece its client took (a client that stopped reading falls behind) or, while its request is
// still being read, its accept (trickling bytes earns nothing). So a flood from one address displaces
// its own oldest connections first, a client that has just connected is served, and one actually
// taking its answer keeps its connection.
//
// Admission, in this order: the peer filter at accept (admitOnly), the request filter once the request
// has been read (admitRequests); each refuses with 403. A refused peer costs one short write: its 403
// goes out at once, without waiting, and the connection is closed; it never takes a place under the caps.
//
// Limits: a header block over maxHeaderBytes or a body over maxBodyBytes is answered 413 and the
// connection closed; a malformed request is answered 400.
//
// Thread rule: construct, serve() and port() from one thread; stop() from any thread. All connection
// state is touched only by the thread in serve() (or by the destructor once nothing serves): there is no
// lock because no second thread ever reaches it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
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
  // Raw replies only: bytes that follow body, read from this stream a piece at a time as the client
  // takes them (a large file is never held whole); its end ends the reply. A read error resets the
  // connection, so that the client cannot take a cut reply for a whole one.
  std::shared_ptr<std::istream> rest{};
  // Not raw replies only: the connection may stay open for the client's next request. It does when
  // the request was HTTP/1.1 and did not ask to close: the reply then goes out as HTTP/1.1 (which
  // keeps the connection unless it says otherwise), and the next request is read on the same connection under
  // a fresh readTimeout (which also bounds how long an idle connection is kept). Otherwise, and for every
  // reply that leaves this false, the connection closes after the reply as always.
  bool keepAlive = false;
};

struct HttpLimits {
  size_t maxHeaderBytes = 8 * 1024;
  size_t maxBodyBytes = 8 * 1024 * 1024;
  std::chrono::milliseconds readTimeout{5000};    // whole request, from accept to the last body byte
  std::chrono::milliseconds writeTimeout{10000};  // each piece of the reply (up to 64 KiB)
  // Open connections in all, and from one address. A family's browsers, screen saver and the messaging
  // relay use a few dozen at most; the rest is room for a flood to displace itself (see above).
  size_t maxConnections = 512;
  size_t maxConnectionsPerAddress = 256;
  // Request bodies being read and replies being written, held in memory for all connections together
  // (a request with a declared length counts that length from its header on, one without counts
  // maxBodyBytes; a streamed body counts the piece in hand).
  size_t maxBufferedBytes = 64 * 1024 * 1024;
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // Asked with the client's address as each connection is accepted; false: the client is answered 403
  // with no body at once and the connection closed, nothing it sends parsed (refusing clients is the
  // filter's to log).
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
