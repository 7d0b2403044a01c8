// The HTTP side: Boost.Beast on one io_context run by a few threads, plain
// or TLS; every request goes to one handler, which answers at once or later
// from another thread, or turns the connection into a stream of events.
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
  // Whose stream it is (a pupil, an account): past their share (0: the
  // server's streamsPerOwner), that owner's oldest closes.
  std::string streamOwner;
  int streamShare = 0;
  // Held this long before it is sent: a wrong guess costs time, not a lock.
  std::chrono::milliseconds delay{0};
  // Set: the answer comes later, from another thread (a store's commit):
  // later(answer) calls answer once with what makes the reply, which may
  // throw as a handler may.
  using Answer = std::function<void(std::function<Reply()>)>;
  std::function<void(Answer)> later;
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
  int streamsPerOwner = 4;  // a stream's share when its reply names none
};

// A request's handler calls done with the reply, on any thread, once; the
// request stays valid until then.
using Handler = std::function<void(const Request&, std::function<void(Reply)> done)>;

// Serves until SIGINT or SIGTERM; prints the bound address on stdout.
// Returns the exit status. daily runs once at the start and every day.
// stopped runs when the network threads have ended, before the connections
// go: the place to stop the handler's own threads.
int Serve(const ServerOptions& options, Handler handler, std::function<void()> daily,
          const std::function<void()>& stopped = {});

}  // namespace klas
