// The HTTP side: Boost.Beast on one io_context run by a few threads, plain
// or TLS; every request goes to one handler, which answers synchronously
// or turns the connection into a stream of server-sent events.
#pragma once
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace klas {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;
using RequestMessage = http::request<http::string_body>;

// The far end of an event stream.
struct Sink {
  virtual ~Sink() = default;
  virtual void Send(std::string event) = 0;
};

struct Request {
  const RequestMessage& msg;
  std::string address;  // the client's (forwarded by a trusted proxy, or the peer's)
  bool secure = false;  // TLS here, or at the trusted proxy
};

// Its moves may throw where its members' do (a stream's function).
struct Reply {  // NOLINT(bugprone-exception-escape)
  Response res;
  // Set: the response is a header only, then events until the client goes.
  std::function<void(std::shared_ptr<Sink>)> stream;
  // Whose stream it is (a login): past a few, that login's oldest closes.
  std::string streamOwner;
  // Held this long before it is sent: a wrong guess costs time, not a lock.
  std::chrono::milliseconds delay{0};
};

struct ServerOptions {
  std::string listen = "127.0.0.1:8080";
  std::string tlsCert, tlsKey;
  std::string trustedProxy;  // an address whose X-Forwarded-* headers count
  int threads = 4;
  size_t bodyLimit = 512 * 1024;
  // 0: from the file limit, which Serve raises as far as the system allows.
  int maxConnections = 0;
  int maxPerAddress = 0;
  int streamsPerOwner = 4;
};

using Handler = std::function<Reply(const Request&)>;

// Serves until SIGINT or SIGTERM; prints the bound address on stdout.
// Returns the exit status. daily runs once at the start and every day.
int Serve(const ServerOptions& options, Handler handler, std::function<void()> daily);

}  // namespace klas
