// The XML-RPC server and client against an independent implementation: Python's xmlrpc.client drives
// the dispatcher through the real HTTP server, and the client calls Python's SimpleXMLRPCServer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/record.h"
#include "rpc/http_client.h"
#include "rpc/http_server.h"
#include "rpc/xmlrpc.h"
#include "rpc/xmlrpc_client.h"
#include "rpc/xmlrpc_server.h"

extern char** environ;

namespace domivo::rpc {
namespace {

// Loopback traffic must not go through a proxy that the environment may name.
const bool kNoProxy = [] { return ::setenv("no_proxy", "127.0.0.1,localhost", 1) == 0; }();

// The script directory is a string macro that the build has to define.
std::string scriptPath(const char* name) { return std::string(DOMIVO_RPC_TEST_SCRIPTS) + "/" + name; }

// A python3 child with its standard output on a pipe. The destructor kills it if it still runs.
class PythonProcess {
 public:
  // The interpreter path goes in first because inserting may move the strings, and argv then holds
  // pointers into their buffers. The closing null pointer marks the end of the list for
  // posix_spawn.
  explicit PythonProcess(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/python3");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the raw pipe ends out of the child. The copies that dup2 makes on
    // standard output and standard error do not carry the flag, so they survive the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Standard error shares the pipe, so a Python traceback ends up in the text that a failing
    // check prints.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("cannot start python3");
  }
  ~PythonProcess() {
    // After wait() the pid is -1, and kill(-1) would signal every process the user may signal, so
    // the guard must stay.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Reads one byte at a time so that nothing after the newline is taken from the pipe. At end of
  // file it returns what it has, which may be empty.
  std::string readLine() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Runs until end of file. That comes only because the constructor closed the parent's write end;
  // otherwise this read would block even after the child had exited.
  std::string readAll() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  // Gives the exit code, or -1 if a signal ended the child.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The child is reaped now, so its pid may be reused and the destructor must leave it alone.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Runs an HttpServer on a thread of its own. Port 0 lets the system pick a free port, which port()
// then reports.
class ServingThread {
 public:
  explicit ServingThread(HttpServer::Handler handler)
      : server_("127.0.0.1", 0, std::move(handler)),
        thread_([this] { server_.serve([] { return false; }); }) {}
  ~ServingThread() {
    // join() waits for serve() to return, so stop() has to come first.
    server_.stop();
    thread_.join();
  }
  int port() const { return server_.port(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()) + "/RPC2"; }

 private:
  // Declared before thread_, so the server is fully built when the thread starts to use it.
  HttpServer server_;
  std::thread thread_;
};

TEST(XmlRpcPeers, PythonClientAgainstDispatcher) {
  XmlRpcDispatcher dispatcher;
  dispatcher.add("echo", [](const std::vector<Value>& p) {
    requireParamCount("echo", p, 1);
    return p[0];
  });
  dispatcher.add("nothing", [](const std::vector<Value>&) { return Value(); });
  dispatcher.add("fail", [](const std::vector<Value>&) -> Value { throw ValueError("bad value"); });
  dispatcher.add("record",
                 [](const std::vector<Value>&) { return Value(std::make_shared<PersistentMap>()); });
  dispatcher.add("count", [](const std::vector<Value>& p) {
    requireParamCount("count", p, 2);
    return Value(2);
  });
  // The handler refers to dispatcher, which is declared earlier and so outlives the serving
  // thread.
  ServingThread server([&](const HttpRequest& r) { return dispatcher.handle(r); });
  PythonProcess client({scriptPath("xmlrpc_peer_client.py"), std::to_string(server.port())});
  // Output is drained before waiting: a child blocked on a full pipe would never exit. The script
  // makes the checks, and exit code 0 means they passed.
  std::string output = client.readAll();
  EXPECT_EQ(client.wait(), 0) << output;
}

TEST(XmlRpcPeers, ClientAgainstPythonServer) {
  PythonProcess python({scriptPath("xmlrpc_peer_server.py")});
  // The script's first line of output is taken as its port, and the read blocks until that line
  // arrives.
  std::string port = python.readLine();
  ASSERT_FALSE(port.empty()) << "the Python server did not start";
  XmlRpcClient client("http://127.0.0.1:" + port + "/RPC2");

  Value nested = Value::newMap({{"list", Value::newList({1, "Zoë", 2.5})}, {"flag", true}});
  const Value sent[] = {7, "a<b&c", "", nested, Value::newList()};
  for (const Value& v : sent) EXPECT_EQ(client.call("echo", {v}), v) << v.repr();
  // Nothing travels as boolean false, so the echo cannot bring back an empty Value.
  EXPECT_EQ(client.call("echo", {Value()}), Value(false));
  EXPECT_EQ(client.call("count", {Value(), 1, "x"}), Value(3));
  try {
    client.call("fail", {});
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.code(), 1);
    // Python's server puts the exception type before the message, so only the message is searched
    // for.
    EXPECT_NE(f.text().find("bad value"), std::string::npos) << f.text();
  }
}

TEST(XmlRpcPeers, ClientReportsTransportAndReplyErrors) {
  // The probe takes a free port and releases it at the end of the block, which leaves a port
  // number where nobody is expected to listen.
  int closedPort;
  {
    HttpServer probe("127.0.0.1", 0, [](const HttpRequest&) { return HttpReply{}; });
    closedPort = probe.port();
  }
  EXPECT_THROW(XmlRpcClient("http://127.0.0.1:" + std::to_string(closedPort) + "/").call("m", {}), IOError);

  // Each path stands for one kind of failure: a good status with a foreign body must give
  // ParseError, an error status IOError.
  ServingThread server([](const HttpRequest& r) {
    if (r.target == "/garbage") return HttpReply{200, "<html>not XML-RPC</html>"};
    if (r.target == "/broken") return HttpReply{500, ""};
    if (r.target == "/feed" && r.method == "GET") return HttpReply{200, "<rss/>", "text/plain"};
    return HttpReply{404, ""};
  });
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_THROW(XmlRpcClient(base + "/garbage").call("m", {}), ParseError);
  EXPECT_THROW(XmlRpcClient(base + "/broken").call("m", {}), IOError);
  EXPECT_THROW(XmlRpcClient("file:///etc/passwd").call("m", {}), IOError);

  EXPECT_EQ(httpGet(base + "/feed", std::chrono::seconds(20)), "<rss/>");
  EXPECT_THROW(httpGet(base + "/missing", std::chrono::seconds(20)), IOError);
  EXPECT_THROW(httpGet("file:///etc/passwd", std::chrono::seconds(20)), IOError);
}

}  // namespace
}  // namespace domivo::rpc
