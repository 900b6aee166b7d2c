// HTTP/1.0 server on Boost.Beast.
//
// One io_context, run only by the thread inside serve(). Every connection reads its request
// asynchronously under a deadline set once at accept (so the deadline bounds the whole request, not each
// read); the handler is called from the read's completion, so handlers run one at a time on the serving
// thread while other connections keep reading and writing in the background of the same loop. A reply
// is written a piece at a time, each piece under its own deadline.
#include "rpc/http_server.h"

#include "rpc/http_request_reader.h"

// clang-format off
#include <utility>  // first: Boost 1.74 Asio uses std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "base/clock.h"
#include "base/errors.h"

namespace domivo::rpc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

using Parser = http::request_parser<http::string_body>;
using SteadyTime = std::chrono::steady_clock::time_point;

// The body of a request the request filter refuses. It names no reason: the reason is the filter's to
// log, and the client may be a page of another site.
constexpr const char* kRefusedBody = "403 Forbidden: this request is not for this service\n";

// The most a reply write hands the socket at once; each piece has its own deadline.
constexpr size_t kPieceBytes = 64 * 1024;

void applyLimits(Parser& parser, const HttpLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
  parser.body_limit(limits.maxBodyBytes);
}

// The status that answers a failed request read, or 0 when there is nobody to answer (time-out,
// reset, the client went away).
int statusForReadError(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::body_limit ||
      ec == http::error::buffer_overflow) {
    return 413;
  }
  if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message &&
      ec != http::error::need_more) {
    return 400;
  }
  return 0;
}

HttpRequest takeRequest(Parser& parser) {
  auto& req = parser.get();
  HttpRequest out{std::string(req.method_string()), std::string(req.target()), std::move(req.body()), {}, {}};
  out.version = static_cast<int>(req.version());
  for (const auto& field : req)
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return out;
}

// The bytes of a reply that is not raw: Beast's serialization of an HTTP/1.0 response, or of an
// HTTP/1.1 one that keeps the connection open.
std::string serialize(HttpReply& out, bool keepOpen = false) {
  http::response<http::string_body> res;
  res.version(keepOpen ? 11 : 10);
  res.result(static_cast<unsigned>(out.status));
  res.set(http::field::date, clock::httpDate(clock::now()));
  if (!out.body.empty() || out.status == 200) res.set(http::field::content_type, out.contentType);
  for (const auto& [name, value] : out.headers) res.insert(name, value);
  res.body() = std::move(out.body);
  res.prepare_payload();
  std::ostringstream bytes;
  bytes << res;
  return std::move(bytes).str();
}

class Connection;

// What connections share with the server. Lives as long as the server; only the serving thread (or
// the destructor, once nothing serves) touches it.
struct Shared {
  HttpServer::Handler handler;                         // constant after construction
  HttpLimits limits;                                   // constant after construction
  HttpServer::PeerFilter admit;                        // set before serving; empty admits every client
  HttpServer::RequestFilter admitRequest;              // set before serving; empty admits every request
  std::unordered_set<Connection*> open;                // admitted connections between accept and close
  std::unordered_map<std::string, size_t> perAddress;  // open connections by the client's address
  size_t buffered = 0;                                 // bytes held by the connections in `open`
  std::uint64_t accepted = 0;                          // connections admitted so far

  // Closes the least active connection of `open` that `pick` accepts, other than keep; false when
  // there is none.
  template <typename Pick>
  bool closeLeastActive(const Connection* keep, Pick pick);
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {}
  ~Connection() { close(); }

  void start() {
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    if (ec) return close();
    peer_ = remote.address().to_string();
    const auto local = stream_.socket().local_endpoint(ec);
    if (ec) return close();
    localPort_ = local.port();
    if (shared_.admit && !shared_.admit(peer_)) return refuseAtOnce();
    makeRoom();
    shared_.open.insert(this);
    ++shared_.perAddress[peer_];
    registered_ = true;
    order_ = ++shared_.accepted;
    lastActive_ = std::chrono::steady_clock::now();
    readRequest();
  }

  // Reads the next request, the whole of it under one readTimeout.
  void readRequest() {
    parser_.emplace();
    applyLimits(*parser_, shared_.limits);
    stream_.expires_after(shared_.limits.readTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  // Ends the connection now: its place under the caps and its bytes are given back at once, though
  // the buffers stay alive until the pending operations have completed (aborted).
  void close() {
    if (!leave()) return;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  const std::string& peer() const { return peer_; }
  size_t held() const { return held_; }
  // Whether this connection is less active than other: the one to drop first. Equal times go by
  // the order of admission.
  bool lessActiveThan(const Connection& other) const {
    return lastActive_ != other.lastActive_ ? lastActive_ < other.lastActive_ : order_ < other.order_;
  }

 private:
  // The peer filter refused the client: the 403 goes out in one non-blocking write (a fresh socket's
  // buffer always takes it) and the connection is closed, without a read or a wait. What the client has
  // sent by then is discarded first, so that the close ends the stream normally instead of resetting
  // it, which could destroy the 403 before the client reads it.
  void refuseAtOnce() {
    auto& socket = stream_.socket();
    beast::error_code ec;
    socket.non_blocking(true, ec);
    char discard[4096];
    for (int i = 0; i < 4 && !ec; ++i) {
      if (socket.read_some(asio::buffer(discard), ec) < sizeof discard) break;
    }
    HttpReply refused{403, "", "text/html", false, {}};
    const std::string bytes = serialize(refused);
    socket.write_some(asio::buffer(bytes), ec);
    close();
  }

  // Before this connection takes its place: under each cap that is already reached, the least active
  // connection goes.
  void makeRoom() {
    const HttpLimits& limits = shared_.limits;
    auto count = shared_.perAddress.find(peer_);
    if (count != shared_.perAddress.end() && count->second >= limits.maxConnectionsPerAddress) {
      shared_.closeLeastActive(this, [this](const Connection& c) { return c.peer() == peer_; });
    }
    while (shared_.open.size() >= limits.maxConnections &&
           shared_.closeLeastActive(this, [](const Connection&) { return true; })) {
    }
  }

  // Counts n more bytes held by this connection; over the cap, the least active other holders go.
  void hold(size_t n) {
    held_ += n;
    shared_.buffered += n;
    while (shared_.buffered > shared_.limits.maxBufferedBytes &&
           shared_.closeLeastActive(this, [](const Connection& c) { return c.held() > 0; })) {
    }
  }

  void release() {
    shared_.buffered -= held_;
    held_ = 0;
  }

  // Marks the connection closed and gives back its place and bytes; false when that was done before.
  bool leave() {
    if (closed_) return false;
    closed_ = true;
    release();
    if (registered_) {
      shared_.open.erase(this);
      auto count = shared_.perAddress.find(peer_);
      if (count != shared_.perAddress.end() && --count->second == 0) shared_.perAddress.erase(count);
      registered_ = false;
    }
    return true;
  }

  void onHeader(beast::error_code ec) {
    if (ec) return onReadError(ec);
    const auto& req = parser_->get();
    const auto length = parser_->content_length();
    hold(length ? static_cast<size_t>(*length)
                : (parser_->chunked() ? shared_.limits.maxBodyBytes : size_t{0}));
    if (req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue")) {
      // The client waits for this before sending its body.
      auto interim = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      asio::async_write(stream_, asio::buffer(*interim),
                        [self = shared_from_this(), interim](beast::error_code wec, size_t) {
                          if (wec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->onRequest(ec); });
  }

  void onReadError(beast::error_code ec) {
    int status = statusForReadError(ec);
    if (status == 0 || closed_) return close();
    reply(HttpReply{status, "", "text/html", false, {}}, true);
  }

  void onRequest(beast::error_code ec) {
    if (ec) return onReadError(ec);
    if (closed_) return;
    const bool clientKeepsOpen = parser_->get().version() >= 11 && parser_->get().keep_alive();
    HttpRequest request = takeRequest(*parser_);
    request.peer = peer_;
    request.localPort = localPort_;
    parser_.reset();
    HttpReply out;
    try {
      if (shared_.admitRequest && !shared_.admitRequest(request)) {
        out = HttpReply{403, kRefusedBody, "text/plain; charset=utf-8", false, {}};
      } else {
        out = shared_.handler(request);
      }
    } catch (...) {
      out = HttpReply{500, "", "text/html", false, {}};
    }
    if (out.status < 100 || out.status > 999) out = HttpReply{500, "", "text/html", false, {}};
    release();  // the request's body is gone with `request`
    keepOpen_ = out.keepAlive && !out.raw && clientKeepsOpen;
    reply(std::move(out));
  }

  // unreadInput: the request was not read to its end; see lingerClose().
  void reply(HttpReply out, bool unreadInput = false) {
    if (closed_) return;
    unreadInput_ = unreadInput;
    if (unreadInput) lastActive_ = SteadyTime::min();  // an error answer: the first to go for others
    if (unreadInput) keepOpen_ = false;
    out_ = out.raw ? std::move(out.body) : serialize(out, keepOpen_);
    if (out.raw) rest_ = std::move(out.rest);
    sent_ = 0;
    hold(out_.size());
    writePiece();
  }

  // Writes the next piece of out_, or, once out_ is sent, of rest_; at the end, closes.
  void writePiece() {
    if (sent_ == out_.size() && rest_) {
      // From here on the reply is read from rest_ into out_, one piece at a time.
      release();
      if (out_.size() != kPieceBytes) std::string(kPieceBytes, '\0').swap(out_);
      rest_->read(out_.data(), static_cast<std::streamsize>(out_.size()));
      const auto got = static_cast<size_t>(std::max<std::streamsize>(rest_->gcount(), 0));
      if (rest_->bad()) return resetClose();
      if (got < out_.size()) rest_.reset();  // the end of the stream: the last piece
      out_.resize(got);
      sent_ = 0;
      hold(out_.size());
    }
    if (sent_ == out_.size()) return finish();
    const size_t n = std::min(kPieceBytes, out_.size() - sent_);
    stream_.expires_after(shared_.limits.writeTimeout);
    asio::async_write(stream_, asio::buffer(out_.data() + sent_, n),
                      [self = shared_from_this()](beast::error_code ec, size_t written) {
                        if (ec || self->closed_) return self->close();
                        self->sent_ += written;
                        if (!self->unreadInput_) self->lastActive_ = std::chrono::steady_clock::now();
                        self->writePiece();
                      });
  }

  void finish() {
    release();
    std::string().swap(out_);
    if (unreadInput_) return lingerClose();
    if (keepOpen_ && !closed_) {
      keepOpen_ = false;
      return readRequest();
    }
    closeAfterReply();
  }

  // The request was read to its end and the reply sent: closing the socket alone sends what is still
  // queued and then the end of the stream, as a shutdown would, one system call cheaper.
  void closeAfterReply() {
    if (leave()) stream_.close();
  }

  // A streamed body failed part way. The end of the connection ends a raw reply's body, so a normal
  // close would pass the cut reply off as whole: reset the connection instead.
  void resetClose() {
    beast::error_code ignored;
    stream_.socket().set_option(asio::socket_base::linger(true, 0), ignored);
    if (leave()) stream_.close();
  }

  // Closing a socket with unread input makes the kernel reset the connection, and the reset can destroy
  // the reply before the client reads it. So: stop sending, discard what the client still sends for a
  // short while, then close. The connection keeps its place meanwhile, as the first to give it up.
  void lingerClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec || self->closed_) return self->close();
                              self->drain();
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string out_;                     // the reply bytes in hand: all of them, or the current piece of rest_
  size_t sent_ = 0;                     // how much of out_ the socket has taken
  std::shared_ptr<std::istream> rest_;  // the rest of a streamed reply, not read yet
  bool unreadInput_ = false;            // the reply answers a request that was not read to its end
  bool keepOpen_ = false;               // after this reply, the next request is read (HttpReply::keepAlive)
  char scratch_[4096];                  // discarded input during lingerClose()
  std::string peer_;                    // the client's address, read at accept
  int localPort_ = 0;                   // the port it connected to, read at accept
  SteadyTime lastActive_{};             // accept, then each reply piece taken; min() while lingering
  std::uint64_t order_ = 0;             // its place in the order of admission
  size_t held_ = 0;                     // this connection's part of Shared::buffered
  bool registered_ = false;             // counted in Shared::open and perAddress
  bool closed_ = false;                 // close() has run
  Shared& shared_;
};

template <typename Pick>
bool Shared::closeLeastActive(const Connection* keep, Pick pick) {
  Connection* victim = nullptr;
  for (Connection* c : open) {
    if (c == keep || !pick(*c)) continue;
    if (victim == nullptr || c->lessActiveThan(*victim)) victim = c;
  }
  if (victim == nullptr) return false;
  victim->close();
  return true;
}

}  // namespace

struct HttpServer::Impl {
  // Declared first so that it outlives the io_context, whose pending handlers own connections.
  Shared shared;

  // has its own synchronization
  std::atomic<bool> stopFlag{false};
  asio::io_context ioc{1};

  // touched only by the thread in serve() (or by the constructor and destructor)
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retryTimer{ioc};
  asio::steady_timer stopCheckTimer{ioc};
  const std::function<bool()>* stopRequested = nullptr;  // serve()'s argument while it runs
  bool accepting = false;                                // an accept (or its retry) is pending

  void startAccept() {
    accepting = true;
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) {
        accepting = false;
        return;
      }
      if (ec) {
        // Out of descriptors or similar: try again shortly instead of spinning.
        retryTimer.expires_after(std::chrono::milliseconds(50));
        retryTimer.async_wait([this](beast::error_code wec) {
          if (wec) {
            accepting = false;
            return;
          }
          startAccept();
        });
        return;
      }
      std::make_shared<Connection>(std::move(socket), shared)->start();
      startAccept();
    });
  }

  bool shouldStop() const { return stopFlag.load() || (*stopRequested && (*stopRequested)()); }

  // Asks shouldStop() every 200 ms while the loop runs (a stop() also ends the loop directly). A
  // stop() that lands between the restart and the run of serve() is seen here at the latest.
  void armStopCheck() {
    stopCheckTimer.expires_after(std::chrono::milliseconds(200));
    stopCheckTimer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      if (shouldStop()) return ioc.stop();
      armStopCheck();
    });
  }

  void closeConnections() {
    std::vector<Connection*> all(shared.open.begin(), shared.open.end());
    for (Connection* c : all) c->close();
    // Let the aborted operations complete so the connections are released.
    ioc.restart();
    while (ioc.poll() > 0) {
    }
  }
};

namespace detail {

ParsedRequest parseRequestBytes(std::string_view bytes, const HttpLimits& limits) {
  Parser parser;
  applyLimits(parser, limits);
  parser.eager(true);
  beast::error_code ec;
  while (!bytes.empty() && !parser.is_done()) {
    size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == http::error::need_more) {
      if (used == 0) break;  // the header is not complete yet
      ec.clear();
    }
    if (ec) return ParsedRequest{statusForReadError(ec), {}};
    bytes.remove_prefix(used);
  }
  if (!parser.got_some()) return ParsedRequest{0, {}};
  if (!parser.is_done()) {
    parser.put_eof(ec);
    if (ec || !parser.is_done()) return ParsedRequest{ec ? statusForReadError(ec) : 0, {}};
  }
  return ParsedRequest{200, takeRequest(parser)};
}

}  // namespace detail

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (beast::iequals(field, beast::string_view(name.data(), name.size()))) return value;
  }
  return "";
}

HttpServer::HttpServer(const std::string& bindAddress, int port, Handler handler, HttpLimits limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->shared.handler = std::move(handler);
  impl_->shared.limits = limits;
  beast::error_code ec;
  asio::ip::address address;
  if (bindAddress.empty()) {
    address = asio::ip::address_v4::any();
  } else {
    address = asio::ip::make_address(bindAddress, ec);
    if (ec) {
      tcp::resolver resolver(impl_->ioc);
      auto results = resolver.resolve(bindAddress, "", ec);
      if (ec || results.empty()) throw IOError(ec ? ec.message() : "no address for " + bindAddress);
      address = results.begin()->endpoint().address();
      ec.clear();
    }
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  tcp::acceptor& acc = impl_->acceptor;
  if (port < 0 || port > 65535) throw IOError("port out of range: " + std::to_string(port));
  if (acc.open(endpoint.protocol(), ec) || acc.set_option(asio::socket_base::reuse_address(true), ec) ||
      acc.bind(endpoint, ec) || acc.listen(asio::socket_base::max_listen_connections, ec)) {
    throw IOError(ec.message());
  }
}

HttpServer::~HttpServer() {
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retryTimer.cancel();
  impl_->closeConnections();
}

void HttpServer::admitOnly(PeerFilter filter) { impl_->shared.admit = std::move(filter); }

void HttpServer::admitRequests(RequestFilter filter) { impl_->shared.admitRequest = std::move(filter); }

int HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::serve(const std::function<bool()>& stopRequested) {
  Impl& s = *impl_;
  s.stopRequested = &stopRequested;
  if (!s.accepting) s.startAccept();
  if (!s.shouldStop()) {
    s.ioc.restart();
    s.armStopCheck();
    s.ioc.run();  // until stop() or the stop check stops it
  }
  s.stopCheckTimer.cancel();
  s.stopFlag.store(false);
  s.closeConnections();
  s.stopRequested = nullptr;
}

void HttpServer::stop() {
  impl_->stopFlag.store(true);
  impl_->ioc.stop();
}

}  // namespace domivo::rpc
