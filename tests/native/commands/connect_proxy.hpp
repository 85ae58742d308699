/*
 * The constructor binds a loopback socket to a free port and starts an acceptor thread. Each
 * accepted client gets its own tunnel thread, which reads the request head, records its first
 * line, then either relays bytes both ways with the target or answers 403. All threads poll the
 * `stopping_` flag every 50 ms. The destructor joins the acceptor before the tunnels, so
 * `tunnels_` no longer changes while it is being joined.
 */
#pragma once
// A plain HTTP proxy on 127.0.0.1 that answers every CONNECT by tunnelling to one local
// port, as the end-to-end tests' proxy does for its stand-in; it records what was asked.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConnectProxy {
 public:
  explicit ConnectProxy(std::uint16_t target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so `bind` picks a free one; `getsockname` then reads which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~ConnectProxy() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& tunnel : tunnels_) tunnel.join();
    ::close(listener_);
  }
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string uri() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request lines received, such as "CONNECT host:443 HTTP/1.1".
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms timeout keeps `accept` from blocking, so the loop sees `stopping_` soon after
      // the destructor sets it.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) tunnels_.emplace_back([this, client] { tunnel(client); });
    }
  }

  void tunnel(int client) {
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1) head.push_back(byte);
    {
      std::lock_guard lock(mutex_);
      // Only the request line is kept. A client that closes early leaves a partial or empty head.
      asked_.push_back(head.substr(0, head.find("\r\n")));
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(target_port_);
    // Anything but CONNECT, or a target that refuses the connection, gets a 403 with no body. Both
    // sockets are then closed.
    if (!head.starts_with("CONNECT ") || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
      ::send(client, refused.data(), refused.size(), MSG_NOSIGNAL);
    } else {
      const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
      ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
      pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[16384];
      // Ends when either side closes or fails, or when the proxy stops.
      for (bool open = true; open && !stopping_;) {
        if (::poll(ends, 2, 50) <= 0) continue;
        for (int side = 0; side < 2 && open; ++side) {
          if (ends[side].revents == 0) continue;
          const ssize_t got = ::recv(ends[side].fd, buffer, sizeof buffer, 0);
          // Bytes read from one end go to the other (`1 - side`). A `recv` of 0 means the peer
          // closed, and a short send also ends the tunnel. `MSG_NOSIGNAL` turns a closed peer into
          // an error instead of SIGPIPE.
          open = got > 0 && ::send(ends[1 - side].fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
        }
      }
    }
    ::close(server);
    ::close(client);
  }

  std::uint16_t target_port_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> tunnels_;  // touched by the acceptor only, then joined
  // Guards `asked_`, which tunnel threads append to. It is `mutable` so the const `asked()` can
  // lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> asked_;
};
