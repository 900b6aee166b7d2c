#include "rpc/http_server.h"

#include <gtest/gtest.h>

// clang-format off
#include <utility>  // first: Boost 1.74 Asio uses std::exchange without including it
#include <boost/beast/http.hpp>
// clang-format on

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "testing/test_socket.h"

namespace domivo::rpc {
namespace {

using testsupport::post;
using testsupport::replyBody;
using testsupport::TestSocket;

// A server on 127.0.0.1 serving on its own thread for the life of the fixture object.
class RunningServer {
 public:
  explicit RunningServer(HttpServer::Handler handler, HttpLimits limits = {},
                         HttpServer::PeerFilter admit = {}, HttpServer::RequestFilter admitRequest = {})
      : server_("127.0.0.1", 0, std::move(handler), limits) {
    server_.admitOnly(std::move(admit));
    server_.admitRequests(std::move(admitRequest));
    thread_ = std::thread([this] { server_.serve([] { return false; }); });
  }
  ~RunningServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return server_.port(); }

 private:
  HttpServer server_;
  std::thread thread_;
};

HttpReply echo(const HttpRequest& r) {
  return HttpReply{200, r.method + " " + r.target + " " + r.body, "text/xml", false, {}};
}

TEST(HttpServer, AnswersOneRequestAndClosesTheConnection) {
  RunningServer server(echo);
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/RPC2", "hello")));
  std::string reply = client.readAll();  // returns only once the server closed
  EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find("Content-Type: text/xml\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Content-Length: 16\r\n"), std::string::npos) << reply;
  EXPECT_EQ(replyBody(reply), "POST /RPC2 hello");
}

TEST(HttpServer, KeepAliveReplyServesTheNextRequestOnTheSameConnection) {
  RunningServer server([](const HttpRequest& r) {
    HttpReply out = echo(r);
    out.keepAlive = r.target != "/once";
    return out;
  });
  struct Case {
    const char* requests;
    std::vector<std::string> replies;  // the status lines, in order; then the server closes
  };
  const Case cases[] = {
      // Two HTTP/1.1 requests, the second chunked and asking to close: both answered, then closed.
      {"GET /a HTTP/1.1\r\nHost: h\r\n\r\n"
       "POST /b HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       {"HTTP/1.1 200 OK", "HTTP/1.0 200 OK"}},
      // An HTTP/1.0 client gets the reply it always got, and the connection closes.
      {"GET /a HTTP/1.0\r\n\r\nGET /never HTTP/1.0\r\n\r\n", {"HTTP/1.0 200 OK"}},
      // A reply that does not ask to keep the connection closes it, whatever the client wanted.
      {"GET /once HTTP/1.1\r\nHost: h\r\n\r\nGET /never HTTP/1.1\r\nHost: h\r\n\r\n", {"HTTP/1.0 200 OK"}},
  };
  for (const Case& c : cases) {
    TestSocket client(server.port());
    ASSERT_TRUE(client.send(c.requests));
    const std::string reply = client.readAll();  // returns only once the server closed
    std::vector<std::string> statuses;
    for (size_t at = reply.find("HTTP/1."); at != std::string::npos; at = reply.find("HTTP/1.", at + 1)) {
      statuses.push_back(reply.substr(at, reply.find("\r\n", at) - at));
    }
    EXPECT_EQ(statuses, c.replies) << c.requests;
    EXPECT_EQ(reply.find("/never"), std::string::npos) << reply;
  }
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(cases[0].requests));
  const std::string reply = client.readAll();
  EXPECT_EQ(reply.find("Connection: close"), std::string::npos) << reply;  // HTTP/1.1 keeps by default
  EXPECT_NE(reply.find("POST /b abcde"), std::string::npos) << reply;
}

TEST(HttpServer, HandlerSeesHeadersAndPeerAndAddsReplyHeaders) {
  RunningServer server([](const HttpRequest& r) {
    HttpReply out{
        200, r.header("if-none-match") + "|" + r.header("Missing") + "|" + r.peer, "text/plain", false, {}};
    out.headers = {{"ETag", "\"v2\""}, {"Cache-Control", "no-cache"}};
    return out;
  });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send("GET /x HTTP/1.0\r\nIf-None-Match: \"v1\"\r\n\r\n"));
  const std::string reply = client.readAll();
  EXPECT_EQ(replyBody(reply), "\"v1\"||127.0.0.1");
  EXPECT_NE(reply.find("ETag: \"v2\"\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Cache-Control: no-cache\r\n"), std::string::npos) << reply;
}

TEST(HttpServer, RefusedPeerGets403AndTheHandlerIsNeverCalled) {
  std::atomic<int> handled{0};
  std::string asked;  // written by the serving thread before it answers, read after the answer
  RunningServer server(
      [&](const HttpRequest&) {
        ++handled;
        return HttpReply{};
      },
      {},
      [&](const std::string& peer) {
        asked = peer;
        return false;
      });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/RPC2", "<methodCall/>")));
  const std::string reply = client.readAll();
  EXPECT_EQ(reply.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u) << reply;
  EXPECT_EQ(replyBody(reply), "");
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(asked, "127.0.0.1");
}

// The request filter sees the whole request as the handler would (its version and the port it came in
// on included); a refusal is a 403 with a short plain-text body, and the handler never runs.
TEST(HttpServer, RequestFilterRefusesWith403BeforeTheHandler) {
  std::atomic<int> handled{0};
  std::string seen;  // written by the serving thread before it answers, read after the answer
  int localPort = 0;
  RunningServer server(
      [&](const HttpRequest&) {
        ++handled;
        return HttpReply{200, "served", "text/plain", false, {}};
      },
      {}, {},
      [&](const HttpRequest& r) {
        seen = r.method + " " + r.target + " " + std::to_string(r.version) + " " + r.header("Host") + " " +
               r.body;
        localPort = r.localPort;
        return r.header("Host") != "evil.example";
      });
  TestSocket refused(server.port());
  ASSERT_TRUE(refused.send("POST /RPC2 HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 3\r\n\r\nabc"));
  const std::string reply = refused.readAll();
  EXPECT_EQ(reply.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << reply;
  EXPECT_FALSE(replyBody(reply).empty());
  EXPECT_EQ(replyBody(reply).find("evil"), std::string::npos) << "the body names no reason";
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(seen, "POST /RPC2 11 evil.example abc");
  EXPECT_EQ(localPort, server.port());

  TestSocket admitted(server.port());
  ASSERT_TRUE(admitted.send("GET /x HTTP/1.0\r\nHost: home\r\n\r\n"));
  EXPECT_EQ(replyBody(admitted.readAll()), "served");
  EXPECT_EQ(seen, "GET /x 10 home ");
  EXPECT_EQ(handled.load(), 1);
}

// A filter that throws refuses (500), and the server keeps serving.
TEST(HttpServer, RequestFilterThatThrowsFailsClosed) {
  std::atomic<bool> fail{true};
  RunningServer server(
      [](const HttpRequest&) {
        return HttpReply{200, "served", "text/plain", false, {}};
      },
      {}, {},
      [&](const HttpRequest&) {
        if (fail.exchange(false)) throw std::runtime_error("no names");
        return true;
      });
  TestSocket first(server.port());
  ASSERT_TRUE(first.send("GET /x HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(first.readAll().rfind("HTTP/1.0 500", 0), 0u);
  TestSocket second(server.port());
  ASSERT_TRUE(second.send("GET /x HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(replyBody(second.readAll()), "served");
}

TEST(HttpServer, RawReplyIsWrittenByteForByte) {
  const std::string raw = std::string("HTTP/1.0 200 OK\r\nDate: x\r\n\r\n\0\x01\xff\r\n", 32) + "tail";
  RunningServer server([&](const HttpRequest&) { return HttpReply{200, raw, "", true, {}}; });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send("GET /userImg/a.gif HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(client.readAll(), raw);
}

// The reply bytes are exactly what Beast's own serializer writes for the same message (the Date value
// taken from the reply itself), for statuses with and without a body.
TEST(HttpServer, ReplyBytesAreBeastsSerialization) {
  namespace http = boost::beast::http;
  const HttpReply cases[] = {
      {200, "<?xml version='1.0'?>\n<methodResponse/>\n", "text/xml", false, {}},
      {200, "", "text/xml", false, {}},
      {404, "", "text/html", false, {}},
      {500, "", "text/html", false, {}},
      {501, "not here", "text/plain", false, {}},
      {299, "odd status", "text/xml", false, {}},
  };
  for (const HttpReply& c : cases) {
    RunningServer server([&](const HttpRequest&) { return c; });
    TestSocket client(server.port());
    ASSERT_TRUE(client.send(post("/RPC2", "x")));
    const std::string reply = client.readAll();
    const size_t dateAt = reply.find("Date: ");
    ASSERT_NE(dateAt, std::string::npos) << reply;
    const std::string date = reply.substr(dateAt + 6, reply.find("\r\n", dateAt) - dateAt - 6);

    http::response<http::string_body> expected;
    expected.version(10);
    expected.result(static_cast<unsigned>(c.status));
    expected.set(http::field::date, date);
    if (!c.body.empty() || c.status == 200) expected.set(http::field::content_type, c.contentType);
    expected.body() = c.body;
    expected.prepare_payload();
    std::ostringstream bytes;
    bytes << expected;
    EXPECT_EQ(reply, bytes.str()) << "status " << c.status;
  }
}

TEST(HttpServer, SilentClientDoesNotHoldUpOthers) {
  HttpLimits limits;
  limits.readTimeout = std::chrono::minutes(10);  // far beyond the test: only concurrency can save it
  RunningServer server(echo, limits);
  TestSocket silent(server.port());
  ASSERT_TRUE(silent.send("POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc"));  // and never the rest
  TestSocket other(server.port());
  ASSERT_TRUE(other.send(post("/", "x")));
  EXPECT_EQ(replyBody(other.readAll()), "POST / x");
}

// Whether the server has closed its end and nothing is left unread: true once recv sees the end.
bool stillOpen(TestSocket& s) {
  char c;
  return ::recv(s.fd(), &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

// How many received bytes wait unread.
int unread(TestSocket& s) {
  int n = 0;
  ::ioctl(s.fd(), FIONREAD, &n);
  return n;
}

// A new client is served at once when a cap is reached: the least active connection (here the oldest
// of the silent ones) makes room, and the others keep theirs.
TEST(HttpServer, AtAConnectionCapTheLeastActiveMakesRoom) {
  struct Case {
    const char* cap;
    size_t inAll;
    size_t perAddress;
  };
  const Case cases[] = {{"in all", 2, 100}, {"per address", 100, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    HttpLimits limits;
    limits.readTimeout = std::chrono::minutes(10);  // only making room can free a place
    limits.maxConnections = c.inAll;
    limits.maxConnectionsPerAddress = c.perAddress;
    RunningServer server(echo, limits);
    TestSocket oldest(server.port(), 5);
    ASSERT_TRUE(oldest.send("P"));
    TestSocket younger(server.port(), 5);
    ASSERT_TRUE(younger.send("P"));  // both silent from here on
    TestSocket fresh(server.port(), 5);
    ASSERT_TRUE(fresh.send(post("/", "fresh")));
    EXPECT_EQ(replyBody(fresh.readAll()), "POST / fresh");
    EXPECT_EQ(oldest.readAll(), "") << "closed without a reply";
    EXPECT_TRUE(stillOpen(younger));
  }
}

// A refused client is answered and closed at once: even idle, it takes no place a served client needs.
TEST(HttpServer, RefusedPeersTakeNoPlaceUnderTheCaps) {
  HttpLimits limits;
  limits.maxConnections = 1;
  std::atomic<int> asked{0};
  RunningServer server(echo, limits, [&](const std::string&) { return ++asked > 5; });
  std::vector<std::unique_ptr<TestSocket>> refused;
  for (int i = 0; i < 5; ++i) refused.push_back(std::make_unique<TestSocket>(server.port(), 5));
  // The refused clients stay idle and read nothing.
  TestSocket admitted(server.port(), 5);
  ASSERT_TRUE(admitted.send(post("/", "admitted")));
  EXPECT_EQ(replyBody(admitted.readAll()), "POST / admitted");
  for (auto& client : refused) EXPECT_EQ(client->readAll().rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u);
}

// What connections hold in memory is capped: over the cap, the least active holder is cut off (here a
// client that stopped reading before the others), and the others get their whole replies.
TEST(HttpServer, HeldBytesOverTheCapCloseTheLeastActiveHolder) {
  // More than the kernel's buffers on both ends of a connection take, so each reply stays held.
  const std::string big(24 * 1024 * 1024, 'b');
  HttpLimits limits;
  limits.writeTimeout = std::chrono::minutes(10);  // only the cap can cut a client off
  limits.maxBufferedBytes = 60 * 1024 * 1024;      // room for two of them
  RunningServer server(
      [&](const HttpRequest&) {
        return HttpReply{200, big, "text/plain", false, {}};
      },
      limits);
  const size_t whole = big.size() + 60;  // at least: the status line and headers come on top
  auto ask = [&] {
    auto client = std::make_unique<TestSocket>(server.port(), 20);
    EXPECT_TRUE(client->send("GET / HTTP/1.0\r\n\r\n"));
    for (int i = 0; i < 2000 && unread(*client) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(unread(*client), 0) << "the reply never began";
    return client;
  };
  auto stopped = ask();
  auto slow = ask();
  char piece[64 * 1024];
  size_t taken = 0;  // the slow one reads a little: it is the more active of the two
  while (taken < 1024 * 1024) {
    ssize_t n = ::recv(slow->fd(), piece, sizeof piece, 0);
    ASSERT_GT(n, 0);
    taken += static_cast<size_t>(n);
  }
  auto last = ask();  // its bytes pass the cap
  EXPECT_LT(stopped->readAll().size(), big.size()) << "the stopped reader was not cut off";
  EXPECT_GT(taken + slow->readAll().size(), whole);
  EXPECT_GT(last->readAll().size(), whole);
}

// The send deadline is for each piece of a reply, not the whole: a client that reads a long reply
// slowly but steadily gets all of it, whether the reply is held in memory or streamed from a file.
TEST(HttpServer, SlowSteadyReaderGetsTheWholeReply) {
  std::string content(12 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  HttpLimits limits;
  limits.writeTimeout = std::chrono::milliseconds(150);
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "in memory");
    RunningServer server(
        [&](const HttpRequest&) {
          HttpReply out{200, head, "", true, {}};
          if (streamed) {
            out.rest = std::make_shared<std::istringstream>(content);
          } else {
            out.body += content;
          }
          return out;
        },
        limits);
    TestSocket client(server.port());
    int small = 64 * 1024;
    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(client.send("GET /big.jpg HTTP/1.0\r\n\r\n"));
    std::string got;
    char piece[128 * 1024];
    for (;;) {
      ssize_t n = ::recv(client.fd(), piece, sizeof piece, 0);
      if (n <= 0) break;
      got.append(piece, static_cast<size_t>(n));
      // A piece every 5 ms or so: the reply takes about a second, far past one piece's deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got.size(), head.size() + content.size());
    EXPECT_TRUE(got == head + content);
  }
}

// A streamed body that fails to read part way resets the connection: the end of the stream would
// pass the cut reply off as whole, since a raw reply's end is the connection's end.
TEST(HttpServer, StreamThatFailsPartWayResetsTheConnection) {
  // Gives `left` bytes, then fails the read (the stream turns that into its bad state).
  struct FailingBuffer : std::streambuf {
    size_t left = 300 * 1024;
    char piece[1024] = {};
    int_type underflow() override {
      if (left == 0) throw std::runtime_error("read error");
      const size_t n = std::min(left, sizeof piece);
      left -= n;
      setg(piece, piece, piece + n);
      return traits_type::to_int_type(piece[0]);
    }
  };
  struct FailingStream : std::istream {
    FailingBuffer buffer;
    FailingStream() : std::istream(nullptr) { rdbuf(&buffer); }
  };
  RunningServer server([](const HttpRequest&) {
    HttpReply out{200, "HTTP/1.0 200 OK\r\n\r\n", "", true, {}};
    out.rest = std::make_shared<FailingStream>();
    return out;
  });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send("GET /p.jpg HTTP/1.0\r\n\r\n"));
  size_t got = 0;
  char piece[64 * 1024];
  ssize_t n;
  while ((n = ::recv(client.fd(), piece, sizeof piece, 0)) > 0) got += static_cast<size_t>(n);
  EXPECT_TRUE(n < 0 && errno == ECONNRESET) << "a clean end after " << got << " bytes";
}

TEST(HttpServer, TricklingClientIsCutOffWithoutReply) {
  HttpLimits limits;
  limits.readTimeout = std::chrono::milliseconds(300);
  RunningServer server(echo, limits);
  TestSocket slow(server.port());
  ASSERT_TRUE(slow.send("POST / HTTP/1.0\r\n"));
  // One header byte every 20 ms would never finish; the server must close on its deadline. The loop
  // cap only keeps a broken server from hanging the test.
  bool cut = false;
  for (int i = 0; i < 5000 && !cut; ++i) {
    if (!slow.send("X")) cut = true;
    char c;
    ssize_t n = ::recv(slow.fd(), &c, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) cut = true;
    ASSERT_LE(n, 0) << "the server answered a request that never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(cut);
  TestSocket next(server.port());
  ASSERT_TRUE(next.send(post("/", "still here")));
  EXPECT_EQ(replyBody(next.readAll()), "POST / still here");
}

TEST(HttpServer, OverLimitRequestsAreRefusedAndServingGoesOn) {
  HttpLimits limits;
  limits.maxBodyBytes = 1024;
  limits.maxHeaderBytes = 512;
  std::atomic<int> handled{0};
  RunningServer server(
      [&](const HttpRequest& r) {
        ++handled;
        return echo(r);
      },
      limits);
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"body over the limit", post("/", std::string(4096, 'b')), "HTTP/1.0 413"},
      {"announced body over the limit", "POST / HTTP/1.0\r\nContent-Length: 100000000\r\n\r\n",
       "HTTP/1.0 413"},
      {"header over the limit", "POST / HTTP/1.0\r\nX-Big: " + std::string(4096, 'h') + "\r\n\r\n",
       "HTTP/1.0 413"},
      {"not HTTP", "hello there\r\n\r\n", "HTTP/1.0 400"},
      {"bad length", "POST / HTTP/1.0\r\nContent-Length: lots\r\n\r\n", "HTTP/1.0 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSocket client(server.port());
    client.send(c.request);  // the server may close before taking it all
    std::string reply = client.readAll();
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << reply;
  }
  EXPECT_EQ(handled.load(), 0);
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/", std::string(1024, 'k'))));
  EXPECT_EQ(replyBody(client.readAll()).size(), 1024u + 7u);
}

TEST(HttpServer, HandlerExceptionBecomesStatus500) {
  RunningServer server([](const HttpRequest&) -> HttpReply { throw RuntimeError("boom"); });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/", "x")));
  std::string reply = client.readAll();
  EXPECT_EQ(reply.rfind("HTTP/1.0 500", 0), 0u) << reply;
  EXPECT_EQ(replyBody(reply), "");
}

TEST(HttpServer, StopEndsServeWithoutAnyRequest) {
  HttpServer server("127.0.0.1", 0, echo);
  std::thread serving([&] { server.serve([] { return false; }); });
  server.stop();
  serving.join();  // hangs (and the test times out) if stop() is not heard

  // A stop request seen by the predicate ends serve() as well, and the server can serve again.
  std::atomic<bool> stopRequested{false};
  std::thread again([&] { server.serve([&] { return stopRequested.load(); }); });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/", "after restart")));
  EXPECT_EQ(replyBody(client.readAll()), "POST / after restart");
  stopRequested = true;
  again.join();
}

TEST(HttpServer, StopBeforeServeMakesServeReturn) {
  HttpServer server("127.0.0.1", 0, echo);
  server.stop();
  // The predicate never asks to stop: only the earlier stop() can end this serve().
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread first([&] {
    server.serve([] { return false; });
    returned.set_value();
  });
  // Only a guard against hanging the test; serve() has nothing to wait for.
  const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) server.stop();  // lets the thread end so the failure is reported instead of a hang
  first.join();
  ASSERT_TRUE(ended) << "serve() kept running although stop() came before it";

  // That serve() used the stop up: the next one serves requests until it is stopped again.
  std::thread serving([&] { server.serve([] { return false; }); });
  TestSocket client(server.port());
  ASSERT_TRUE(client.send(post("/", "after the early stop")));
  EXPECT_EQ(replyBody(client.readAll()), "POST / after the early stop");
  server.stop();
  serving.join();
}

TEST(HttpServer, BindingAPortInUseThrowsIOError) {
  HttpServer first("127.0.0.1", 0, echo);
  try {
    HttpServer second("127.0.0.1", first.port(), echo);
    FAIL() << "second bind succeeded";
  } catch (const IOError& e) {
    EXPECT_EQ(e.text(), "Address already in use");
  }
}

}  // namespace
}  // namespace domivo::rpc
