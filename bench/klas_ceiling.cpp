// What the machine allows a class server without a store: Boost.Beast on
// the same threads and strands as weegklas, answering the pupil's API from
// memory (a journal request's lines counted per session, never kept). The
// load benchmark runs it beside weegklas (--ceiling), so that each figure
// comes with its ratio.
//   klas_ceiling [--listen 127.0.0.1:0] [--threads 4]
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace json = boost::json;
using tcp = net::ip::tcp;

namespace {

// Connections run on different pool threads, and a strand orders only one connection's handlers,
// so the map needs its own lock.
std::mutex countsMutex;
std::unordered_map<std::string, int64_t> counts;  // session: lines taken

http::response<http::string_body> Answer(const http::request<http::string_body>& req) {
  http::response<http::string_body> res{http::status::ok, req.version()};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  const std::string_view target = req.target();
  if (target == "/api/login") {
    res.set(http::field::set_cookie, "weegklas=ceiling; Path=/; HttpOnly; SameSite=Strict");
    res.body() = R"({"role":"pupil","pupil":{"id":"ceiling","name":"x","class":"B1"},"csrf":"ceiling"})";
  } else if (target == "/api/journal") {
    // With an error code, malformed JSON does not throw; it leaves o null and ends in the 400
    // below.
    boost::system::error_code ec;
    const json::value body = json::parse(req.body(), ec);
    const json::object* o = ec ? nullptr : body.if_object();
    const json::value* session = o ? o->if_contains("session") : nullptr;
    const json::value* first = o ? o->if_contains("first") : nullptr;
    const json::value* lines = o ? o->if_contains("lines") : nullptr;
    if (!session || !session->is_string() || !first || !first->is_int64() || !lines || !lines->is_array()) {
      res.result(http::status::bad_request);
      res.body() = R"({"error":"bad"})";
    } else {
      int64_t acked;
      {
        std::lock_guard lock(countsMutex);
        int64_t& n = counts[std::string(session->as_string())];
        const int64_t end = first->as_int64() + static_cast<int64_t>(lines->as_array().size()) - 1;
        // Only a batch that leaves no gap and brings something new moves the count. With n = 5,
        // three lines from 4 end at 6, so n becomes 6; a batch from 7 leaves a gap and n stays 5.
        // Resent or empty batches change nothing, yet still get the current count.
        if (first->as_int64() <= n + 1 && end > n) n = end;
        acked = n;
      }
      res.body() = "{\"acked\":" + std::to_string(acked) + "}";
    }
  } else if (target == "/api/scores") {
    res.set(http::field::content_type, "application/octet-stream");
    res.body() = std::string(3120, ' ');
  } else {
    res.result(http::status::not_found);
    res.body() = R"({"error":"nee"})";
  }
  res.keep_alive(req.keep_alive());
  // Sets Content-Length from the body, so it must come after the last change to it.
  res.prepare_payload();
  return res;
}

// One client's connection, kept alive by the shared_ptr in its pending handler. Once a handler
// returns without starting another operation, the last reference goes and the socket closes with
// it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(tcp::socket socket) : stream_(std::move(socket)) {}
  void Read() {
    // Clears the previous request's fields and body; buffer_ is kept, since it may already hold
    // the start of the next request.
    req_ = {};
    // One deadline for reading the request and writing its answer: a request that takes 10 s to
    // arrive leaves 20 s for the write.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      const std::string_view target = self->req_.target();
      if (target == "/api/meekijken" || target.ends_with("/live")) return self->Stream();
      // The write only refers to the message, so its handler holds it until the write is done.
      auto res = std::make_shared<http::response<http::string_body>>(Answer(self->req_));
      http::async_write(self->stream_, *res, [self, res](beast::error_code e, size_t) {
        if (e || !res->keep_alive()) return self->Close();
        self->Read();
      });
    });
  }

 private:
  // An event stream that stays open, silent, until the client goes.
  void Stream() {
    // Lifts the deadline set in Read, which would otherwise cut a silent stream after 30 s.
    stream_.expires_never();
    auto head = std::make_shared<std::string>(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n\r\n: open\n\n");
    net::async_write(stream_, net::buffer(*head), [self = shared_from_this(), head](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->WatchClose();
    });
  }
  // Reads only to notice the client leaving: bytes that arrive are dropped, and the end of the
  // connection comes as an error.
  void WatchClose() {
    stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->WatchClose();
    });
  }
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  char sink_[256];
};

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0";
  int threads = 4;
  // Flags anywhere: it is started as weegklas would be.
  for (int i = 1; i + 1 < argc; ++i) {
    // Looks at every neighbouring pair, so unknown flags are passed over; the last of a repeated
    // flag wins.
    if (std::strcmp(argv[i], "--listen") == 0) listen = argv[i + 1];
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::max(1, std::atoi(argv[i + 1]));
  }
  const size_t colon = listen.rfind(':');
  net::io_context ioc(threads);
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address(listen.substr(0, colon)),
                                            static_cast<unsigned short>(std::stoi(listen.substr(colon + 1)))));
  // With port 0 the system picks a free port, so the real one is read back from the acceptor; endl
  // flushes it at once to a waiting reader.
  std::cout << "klas_ceiling: listening on http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
  std::function<void()> accept = [&] {
    // Each socket gets its own strand, so one connection's handlers never overlap although all
    // threads share ioc.
    acceptor.async_accept(net::make_strand(ioc), [&](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Connection>(std::move(socket))->Read();
      }
      accept();
    });
  };
  accept();
  net::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) { ioc.stop(); });
  std::vector<std::thread> pool;
  // The main thread runs ioc too: --threads 4 starts three here.
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : pool) t.join();
  return 0;
}
