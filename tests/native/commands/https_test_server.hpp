/*
 * Supplies the server side of HTTPS fetch tests. TestCertificates shells out to openssl to make a
 * CA and a server certificate in a temporary folder. HttpsTestServer loads that certificate and
 * key into one TLS context shared by every connection, binds a loopback listener and starts an
 * acceptor thread that spawns one thread per connection. Each connection thread reads the request
 * head, parses and records it, then writes the handler's response or stalls. Tests read port() and
 * requests(); destruction sets the stop flag, wakes stalled responders and joins every thread
 * before releasing the socket and context.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 (ephemeral port) for the fetch tests, with a
// throwaway certificate authority made by the openssl command. Each request is answered
// by the test's handler, which may also make the server stall.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temporary_folder.hpp"

// A certificate authority and one server certificate for the given host names.
class TestCertificates {
 public:
  // hosts must not be empty. The first name becomes the certificate's common name, and every name
  // goes into subjectAltName, so {"localhost", "a.test"} yields "DNS:localhost,DNS:a.test".
  explicit TestCertificates(const std::vector<std::string>& hosts) {
    std::string names;
    for (const std::string& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    put_file(folder_ / "server.ext", "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\n");
    const std::string dir = folder_.path().string();
    // Three steps run in the temporary folder: a self-signed CA with its own key, then a new
    // server key and signing request, then the CA signs that request with the extension file,
    // valid for two days.
    const std::string script =
        "cd '" + dir + "' && " +
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Qiro Vantor test CA' && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=" + hosts.front() + "' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile server.ext";
    // All output is discarded. ok() is true only when the whole chain exits with status zero, and
    // the paths below name existing files only in that case.
    ok_ = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
  }
  bool ok() const { return ok_; }
  std::filesystem::path authority() const { return folder_ / "ca.pem"; }
  std::filesystem::path certificate() const { return folder_ / "server.pem"; }
  std::filesystem::path key() const { return folder_ / "server.key"; }

 private:
  TemporaryFolder folder_;
  bool ok_ = false;
};

struct TestRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct TestResponse {
  std::string bytes;  // head and body as sent
  // before_head holds the connection without sending anything; after_head sends bytes, then holds
  // the connection open without a TLS shutdown.
  enum class Stall { none, before_head, after_head } stall = Stall::none;
};

// A whole answer with the given status line, extra header lines and body.
inline TestResponse http_answer(std::string status, std::string body, std::string headers = "") {
  // Header lines are inserted verbatim before Content-Length, so each must end in "\r\n";
  // http_answer("200 OK", "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection:
  // close\r\n\r\nhi".
  return {"HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

class HttpsTestServer {
 public:
  using Handler = std::function<TestResponse(const TestRequest&)>;

  HttpsTestServer(const TestCertificates& certificates, Handler handler) : handler_(std::move(handler)) {
    // A client that stops reading mid-body closes its end while the server still writes.
    ::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(context_, certificates.certificate().c_str());
    SSL_CTX_use_PrivateKey_file(context_, certificates.key().c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into port_.
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, once the listener and context are ready.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // Order matters here. The acceptor is joined first so connections_ stops growing, then each
  // connection thread, and only then are the listener and the shared TLS context released.
  ~HttpsTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Wakes responders waiting in a stall so they return at once instead of after their 30-second
    // limit.
    stopped_.notify_all();
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }

  std::uint16_t port() const { return port_; }

  // Returns a copy taken under the lock, since connection threads may still be appending.
  std::vector<TestRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms timeout bounds how long the loop takes to notice stopping_ after the destructor
      // sets it.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) continue;
      connections_.emplace_back([this, socket] { serve(socket); });
    }
  }

  void serve(int socket) {
    // A five-second receive limit makes SSL_read fail rather than block forever when a client
    // never finishes its head.
    timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* tls = SSL_new(context_);
    SSL_set_fd(tls, socket);
    if (SSL_accept(tls) == 1) {
      std::string received;
      char buffer[4096];
      // Reads only up to the blank line that ends the head; any body the client sends is left
      // unread.
      while (received.find("\r\n\r\n") == std::string::npos) {
        const int count = SSL_read(tls, buffer, sizeof buffer);
        if (count <= 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
      }
      // A connection that closes or times out before a full head gets no answer and is not
      // recorded.
      if (received.find("\r\n\r\n") != std::string::npos) respond(tls, parse(received));
    }
    SSL_free(tls);
    ::close(socket);
  }

  // Example: "GET /x HTTP/1.1\r\nHost: a\r\n\r\n" gives method "GET", target "/x" (the text
  // between the first and last space) and header "host" = "a".
  static TestRequest parse(const std::string& text) {
    TestRequest request;
    std::size_t line_end = text.find("\r\n");
    const std::string first = text.substr(0, line_end);
    const std::size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    for (std::size_t at = line_end + 2; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      // An empty line ends the head.
      if (end == at || end == std::string::npos) break;
      const std::string line = text.substr(at, end - at);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Spaces after the colon are skipped, and a repeated name keeps its last value.
      request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      at = end + 2;
    }
    return request;
  }

  void respond(SSL* tls, TestRequest request) {
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so it is visible even when the response
      // stalls.
      requests_.push_back(request);
    }
    const TestResponse response = handler_(request);
    const auto stall = [&] {
      std::unique_lock lock(mutex_);
      // Waits until the destructor sets stopping_ or 30 seconds pass, whichever comes first.
      stopped_.wait_for(lock, std::chrono::seconds(30), [&] { return stopping_; });
    };
    if (response.stall == TestResponse::Stall::before_head) return stall();
    SSL_write(tls, response.bytes.data(), static_cast<int>(response.bytes.size()));
    if (response.stall == TestResponse::Stall::after_head) return stall();
    // Sends the TLS close notice after the answer; stalled responses skip it.
    SSL_shutdown(tls);
  }

  Handler handler_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only, then joined
  mutable std::mutex mutex_;              // guards stopping_ and requests_
  // Signalled once by the destructor to release stalled responders.
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<TestRequest> requests_;
};
