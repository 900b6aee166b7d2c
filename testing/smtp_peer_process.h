// A real SMTP server for the C++ tests: testing/smtp_peer.py run as a child process on a free
// loopback port, with the messages it received read back from its output file.
//
// Plain C++ (no GoogleTest); header only. The script's path comes from DOMIVO_SMTP_PEER_SCRIPT, which
// the test's CMake lines define. The child is stopped (its standard input closed, then waited for)
// when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace domivo::testsupport {

// One message as the peer received it.
struct PeerMessage {
  std::string mailFrom;
  std::vector<std::string> rcptTos;
  std::string data;                  // the DATA text as sent (CR LF line ends, dots unescaped)
  std::optional<std::string> login;  // the login the session authenticated with
};

class SmtpPeerProcess {
 public:
  struct Options {
    std::optional<std::pair<std::string, std::string>> login;  // offer AUTH and accept only this login
    std::vector<std::string> refuse;                           // recipients refused at RCPT
  };

  explicit SmtpPeerProcess(const Options& options) : dir_("smtp-peer") {
    out_ = dir_.file("received.jsonl");
    std::vector<std::string> args = {"/usr/bin/python3", DOMIVO_SMTP_PEER_SCRIPT, "--out", out_};
    if (options.login)
      args.insert(args.end(), {"--login", options.login->first + ":" + options.login->second});
    for (const std::string& r : options.refuse) args.insert(args.end(), {"--refuse", r});

    int in[2], outPipe[2];
    if (::pipe(in) != 0 || ::pipe(outPipe) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(outPipe[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(outPipe[0]);
      ::close(outPipe[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(outPipe[1]);
    stdin_ = in[1];
    // The first line is the port; it comes once the server listens.
    std::string line;
    char c;
    while (::read(outPipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(outPipe[0]);
    if (line.empty()) {
      stop();
      throw std::runtime_error("the SMTP peer did not start");
    }
    port_ = std::stoi(line);
  }

  ~SmtpPeerProcess() { stop(); }
  SmtpPeerProcess(const SmtpPeerProcess&) = delete;
  SmtpPeerProcess& operator=(const SmtpPeerProcess&) = delete;

  int port() const { return port_; }
  // The server text for the clients: "127.0.0.1:port".
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  // The messages received so far. The peer writes a message before it accepts its data, so every
  // message a client saw accepted is here.
  std::vector<PeerMessage> messages() const {
    std::vector<PeerMessage> out;
    std::ifstream in(out_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(parse(line));
    }
    return out;
  }

 private:
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // The JSON subset the peer writes: one object of strings, null and lists of strings.
  struct Reader {
    const std::string& s;
    size_t i = 0;
    void blanks() {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    void expect(char c) {
      blanks();
      if (i >= s.size() || s[i] != c) throw std::runtime_error(std::string("peer output: expected ") + c);
      ++i;
    }
    static void utf8(std::string& out, unsigned cp) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    unsigned hex4() {
      unsigned v = std::stoul(s.substr(i, 4), nullptr, 16);
      i += 4;
      return v;
    }
    std::string string() {
      expect('"');
      std::string out;
      while (s.at(i) != '"') {
        char c = s[i++];
        if (c != '\\') {
          out += c;
          continue;
        }
        char e = s.at(i++);
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'u': {
            unsigned cp = hex4();
            if (cp >= 0xD800 && cp < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
              i += 2;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
            }
            utf8(out, cp);
            break;
          }
          default:
            out += e;
        }
      }
      ++i;
      return out;
    }
    bool null() {
      blanks();
      if (s.compare(i, 4, "null") != 0) return false;
      i += 4;
      return true;
    }
  };

  static PeerMessage parse(const std::string& line) {
    PeerMessage m;
    Reader r{line};
    r.expect('{');
    for (;;) {
      std::string key = r.string();
      r.expect(':');
      r.blanks();
      if (key == "rcpt_tos") {
        r.expect('[');
        r.blanks();
        if (line.at(r.i) == ']') {
          ++r.i;
        } else {
          for (;;) {
            m.rcptTos.push_back(r.string());
            r.blanks();
            if (line.at(r.i++) == ']') break;
          }
        }
      } else if (r.null()) {
        // login without a login: stays empty
      } else {
        std::string value = r.string();
        if (key == "mail_from") m.mailFrom = value;
        if (key == "data") m.data = value;
        if (key == "login") m.login = value;
      }
      r.blanks();
      if (line.at(r.i++) == '}') break;
    }
    return m;
  }

  TempDir dir_;
  std::string out_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// ---- reading a received message (enough MIME for the tests) ----

struct Part {
  std::map<std::string, std::string> headers;  // lower-cased names
  std::string body;
};

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Headers (unfolded) and body of a CR LF text.
inline Part splitPart(const std::string& text) {
  Part part;
  size_t end = text.find("\r\n\r\n");
  std::string head = text.substr(0, end);
  part.body = end == std::string::npos ? "" : text.substr(end + 4);
  size_t start = 0;
  std::string last;
  while (start < head.size()) {
    size_t eol = head.find("\r\n", start);
    if (eol == std::string::npos) eol = head.size();
    std::string line = head.substr(start, eol - start);
    start = eol + 2;
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      part.headers[last] += line;
      continue;
    }
    size_t colon = line.find(':');
    last = lower(line.substr(0, colon));
    size_t value = line.find_first_not_of(' ', colon + 1);
    part.headers[last] = value == std::string::npos ? "" : line.substr(value);
  }
  return part;
}

// The parts of a multipart body with the given boundary.
inline std::vector<Part> subParts(const Part& whole) {
  const std::string& type = whole.headers.at("content-type");
  size_t b = type.find("boundary=");
  std::string boundary = type.substr(b + 9);
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  std::string delimiter = "--" + boundary;
  std::vector<Part> parts;
  size_t at = whole.body.find(delimiter);
  while (at != std::string::npos) {
    size_t start = at + delimiter.size();
    if (whole.body.compare(start, 2, "--") == 0) break;
    start += 2;  // CR LF after the delimiter
    size_t next = whole.body.find("\r\n" + delimiter, start);
    parts.push_back(splitPart(whole.body.substr(start, next - start)));
    at = next == std::string::npos ? next : next + 2;
  }
  return parts;
}

inline std::string unbase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;  // line ends, padding
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace domivo::testsupport
