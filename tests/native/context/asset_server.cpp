// Serves the program's asset table over HTTP on 127.0.0.1 for the page's browser tests,
// through the very serving code the web view uses: each answer keeps the status, the
// type and the headers (the policy included) of the program's own answer.
//
// Usage: qv-asset-server [--web <folder>]
//   without --web: the table compiled into the program;
//   with --web:    a table built at start from that folder, by the build's own builder.
// Prints "http://127.0.0.1:<port>" once listening; ends when its standard input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "asset_table/asset_table_builder.hpp"
#include "context/app_context.hpp"
#include "context/asset_serving.hpp"
#include "context/asset_table.hpp"

namespace {

using Serve = std::function<qv::framework::AssetResponse(const std::string& uri)>;

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

bool send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool answer(int socket, const qv::framework::AssetResponse& response, bool with_body, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) + "\r\n";
  head += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return send_all(socket, head) && (!with_body || send_all(socket, response.body));
}

// Answers the requests of one connection until the browser closes it.
void serve_connection(int socket, const Serve& serve) {
  std::string buffer;
  char chunk[16384];
  while (true) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
      if (got <= 0 || buffer.size() > 1 << 20) {
        close(socket);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    const std::string method(line.substr(0, first));
    const std::string target(first == std::string_view::npos ? std::string_view() : line.substr(first + 1, second - first - 1));
    const std::string headers = lower(head);
    bool keep_alive = headers.find("\r\nconnection: close") == std::string::npos;
    // A request body (none is expected) is skipped so the next request reads cleanly.
    if (const std::size_t at = headers.find("\r\ncontent-length:"); at != std::string::npos) {
      std::size_t length = 0;
      const std::size_t digits = headers.find_first_not_of(' ', at + 17);
      if (digits != std::string::npos) std::from_chars(headers.data() + digits, headers.data() + headers.size(), length);
      while (buffer.size() < length) {
        const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      buffer.erase(0, std::min(length, buffer.size()));
    }
    qv::framework::AssetResponse response;
    if (method != "GET" && method != "HEAD") {
      response = {405, "text/plain", "method not allowed", {}};
    } else if (!target.starts_with('/')) {
      response = {400, "text/plain", "bad request", {}};
      keep_alive = false;
    } else {
      response = serve(qv::framework::kAppOrigin + target);
    }
    if (!answer(socket, response, method != "HEAD", keep_alive) || !keep_alive) {
      close(socket);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  auto context = qv::context::build_app_context();
  if (!context) {
    std::fprintf(stderr, "[asset-server] %s\n", context.error().c_str());
    return 1;
  }
  Serve serve = context->assets;
  std::optional<qv::tools::BuiltAssetTable> folder_table;
  if (argc == 3 && std::string_view(argv[1]) == "--web") {
    auto files = qv::tools::read_web_folder(argv[2]);
    auto built = files ? qv::tools::build_asset_table(std::move(*files)) : qv::Result<qv::tools::BuiltAssetTable>(
                                                                             std::unexpected(files.error()));
    if (!built) {
      std::fprintf(stderr, "[asset-server] %s\n", built.error().c_str());
      return 1;
    }
    folder_table.emplace(std::move(*built));
    serve = [table = folder_table->view(), security = context->configuration.security](const std::string& uri) {
      return qv::context::serve(table, security, uri);
    };
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: qv-asset-server [--web <folder>]\n");
    return 2;
  }

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("[asset-server] listen");
    return 1;
  }
  std::printf("http://127.0.0.1:%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);

  // The test harness ends the server by closing its standard input.
  std::thread([] {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    _exit(0);
  }).detach();

  while (true) {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) continue;
    std::thread(serve_connection, connection, std::cref(serve)).detach();
  }
}
