/*
 * Accepts connections on one address, over plain TCP or TLS, and runs each through a loop of read,
 * handler and reply until either side ends it or the reply becomes an event stream. Serve() sets
 * up the listener and the thread pool, takes a ticket from Limits for each socket and starts a
 * Session with it. A Session does its work on its own strand, so calls from other threads are
 * posted there instead of locking. Limits is what the sessions share, behind one mutex. A ticket
 * goes back when its session is destroyed, which happens once no pending operation or outside
 * holder keeps it.
 */
#include "server/http/http_server.h"

#include <signal.h>
#include <sys/resource.h>

#include <array>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace klas {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Covers the TLS handshake and the reading of a whole request. The wait for the next request on a
// kept connection counts too, so one left idle for 30 seconds is closed.
constexpr auto ReadTimeout = std::chrono::seconds(30);
constexpr auto PingEvery = std::chrono::seconds(20);

// Empty when the socket is no longer connected. An IPv4 client on an IPv6 listener is turned back
// into its plain IPv4 form, so it is counted under one name and can equal a proxy address written
// as IPv4.
std::string PeerOf(const tcp::socket& socket) {
  beast::error_code ec;
  const auto ep = socket.remote_endpoint(ec);
  if (ec) return {};
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

// A connection that a limit may end at once.
struct Closable {
  virtual ~Closable() = default;
  // Called from another connection's strand, so an implementation must move the work to its own.
  virtual void Kill() = 0;
};

// What all connections share: how many there are, in total and from each
// address, and each owner's event streams, oldest first. Without these one
// pupil's streams or one outsider's idle sockets took every file the
// process may open, and nobody else got in.
class Limits {
 public:
  // exempt is the proxy's address: all its clients arrive from there, and a share per address
  // would hold them to one client's room. perOwner applies when a stream names no share of its
  // own.
  Limits(int total, int perAddress, int perOwner, std::string exempt)
      : total_(total), maxPerAddress_(perAddress), perOwner_(perOwner), exempt_(std::move(exempt)) {}

  // Held by a connection while it lives.
  class Ticket {
   public:
    Ticket(Limits* limits, std::string address) : limits_(limits), address_(std::move(address)) {}
    // The place is given back here and nowhere else; with copying deleted, one admission is
    // released once.
    ~Ticket() { limits_->Release(address_); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    Limits* limits_;
    std::string address_;
  };

  // nullptr: no room, in total or for this address.
  std::unique_ptr<Ticket> Admit(const std::string& address) {
    // Checking and counting happen under one lock, so two accepts cannot both take the last place.
    std::lock_guard lock(mutex_);
    if (open_ >= total_) return nullptr;
    const bool counted = address != exempt_;
    if (counted && fromAddress_[address] >= maxPerAddress_) return nullptr;
    ++open_;
    if (counted) ++fromAddress_[address];
    // An empty address tells Release() to lower the total only, as the exempt address was never
    // counted by itself.
    return std::make_unique<Ticket>(this, counted ? address : std::string());
  }

  // A new stream of owner; the streams past the owner's share, to close.
  std::vector<std::shared_ptr<Closable>> AddStream(const std::string& owner, int share,
                                                   std::weak_ptr<Closable> stream) {
    // The streams are handed back, not killed here, so the caller acts after the lock is released.
    // Dropping the last reference to a session under the lock would run its ticket's Release(),
    // which takes the same mutex.
    std::vector<std::shared_ptr<Closable>> close;
    if (owner.empty()) return close;
    std::lock_guard lock(mutex_);
    // An owner who never returns leaves expired pointers behind; past 10000 owners the whole map
    // is swept of them.
    if (streams_.size() > 10000) {
      for (auto it = streams_.begin(); it != streams_.end();) {
        std::erase_if(it->second, [](const auto& w) { return w.expired(); });
        it = it->second.empty() ? streams_.erase(it) : std::next(it);
      }
    }
    auto& list = streams_[owner];
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(std::move(stream));
    // The new stream is at the back, so the oldest go first: with a share of 2 and A, B open,
    // adding C returns A and keeps B and C.
    while (static_cast<int>(list.size()) > (share > 0 ? share : perOwner_)) {
      if (auto s = list.front().lock()) close.push_back(std::move(s));
      list.pop_front();
    }
    return close;
  }

 private:
  void Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    --open_;
    if (address.empty()) return;
    const auto it = fromAddress_.find(address);
    // Erased at zero, so the map does not grow with every address ever seen.
    if (it != fromAddress_.end() && --it->second <= 0) fromAddress_.erase(it);
  }

  // Guards open_, fromAddress_ and streams_; the other fields are const and are read without it.
  std::mutex mutex_;
  int open_ = 0;
  const int total_;
  const int maxPerAddress_;
  std::map<std::string, int> fromAddress_;
  const int perOwner_;
  const std::string exempt_;
  // Weak, so that this list does not keep a finished session, and with it its ticket and socket,
  // alive.
  std::map<std::string, std::deque<std::weak_ptr<Closable>>> streams_;
};

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// For requests that could not be parsed. The connection ends after it, because the unread rest of
// such a request would be taken for the start of the next. prepare_payload() derives the
// Content-Length, so it must follow the body.
Response Plain(unsigned version, http::status status, const std::string& json) {
  Response res{status, version};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.keep_alive(false);
  res.body() = json;
  res.prepare_payload();
  return res;
}

// One connection; Stream is a TCP stream or a TLS stream over one. Each pending operation holds a
// shared pointer to the session, so it must be made with make_shared before Start(). Both timers
// use the stream's executor, which puts their callbacks on the same strand as the reads and
// writes.
template <class Stream>
class Session : public Sink, public Closable, public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... Args>
  Session(const ServerOptions& options, const Handler& handler, Limits& limits, std::unique_ptr<Limits::Ticket> ticket,
          bool tls, Args&&... args)
      : stream_(std::forward<Args>(args)...),
        options_(options),
        handler_(handler),
        limits_(limits),
        ticket_(std::move(ticket)),
        tls_(tls),
        ping_(stream_.get_executor()),
        delay_(stream_.get_executor()) {}

  // Closed from elsewhere (a newer stream of the same owner): the socket
  // goes at once, so its file is free even if the peer never reads.
  void Kill() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      // Set first, so that the operations failing on the closed socket find Close() already done
      // and no TLS shutdown is tried.
      self->closed_ = true;
      self->ping_.cancel();
      beast::get_lowest_layer(self->stream_).close();
    });
  }

  void Start() {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      Read();
    } else {
      beast::get_lowest_layer(stream_).expires_after(ReadTimeout);
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->Read();
      });
    }
  }

  // May be called from any thread. The text goes out as given, so the caller supplies the event's
  // framing and its closing blank line.
  void Send(std::string event) override {
    net::post(stream_.get_executor(),
              [self = this->shared_from_this(), event = std::move(event)]() mutable { self->Queue(std::move(event)); });
  }

 private:
  void Read() {
    // A parser serves one message, so each request gets a new one. buffer_ is kept, as it may
    // already hold the first bytes of a following request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(options_.bodyLimit);
    beast::get_lowest_layer(stream_).expires_after(ReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    // The two limits come before the general case: they are parser errors as well and would
    // otherwise be answered with 400.
    if (ec == http::error::body_limit) {
      Write(Plain(11, http::status::payload_too_large, R"({"error":"Dit verzoek is te groot."})"));
      return;
    }
    if (ec == http::error::header_limit) {
      Write(Plain(11, http::status::request_header_fields_too_large, R"({"error":"De kopregels zijn te groot."})"));
      return;
    }
    if (ec) {
      // Only a parser error gets a 400. A peer that left, between requests or halfway through one,
      // a timeout or a socket error just closes the connection.
      if (ec != http::error::end_of_stream && ec != http::error::partial_message &&
          ec.category() == beast::error_code(http::error::end_of_stream).category()) {
        Write(Plain(11, http::status::bad_request, R"({"error":"Dit verzoek is niet te lezen."})"));
        return;
      }
      Close();
      return;
    }
    // msg lives inside parser_, which Read() replaces only after the reply has been written.
    const RequestMessage& msg = parser_->get();
    request_.emplace(Request{msg, Address(msg), tls_});
    // The header counts only when the proxy is the direct peer. It can turn secure on but not off:
    // any value but "https" leaves what tls_ said.
    if (!options_.trustedProxy.empty() && PeerAddress() == options_.trustedProxy) {
      const auto proto = msg.find("X-Forwarded-Proto");
      if (proto != msg.end() && Trim(proto->value()) == "https") request_->secure = true;
    }
    // The handler may answer from another thread; the reply is written from
    // this connection's strand, and the request stays until then.
    beast::get_lowest_layer(stream_).expires_never();
    handler_(*request_, [self = this->shared_from_this()](Reply reply) {
      net::post(self->stream_.get_executor(),
                [self, reply = std::move(reply)]() mutable { self->Answer(std::move(reply)); });
    });
  }

  void Answer(Reply reply) {
    // The connection may have been killed while the handler was working.
    if (closed_) return;
    const bool keepAlive = request_->msg.keep_alive();
    if (reply.stream) {
      StartStream(std::move(reply));
      return;
    }
    // The connection is kept only when both the client and the handler's reply allow it.
    reply.res.keep_alive(reply.res.keep_alive() && keepAlive);
    beast::get_lowest_layer(stream_).expires_after(ReadTimeout);
    // The wait is a timer, so a delayed answer holds no thread. The deadline is lifted because it
    // could run out during the wait and fail the write.
    if (reply.delay.count() > 0) {
      beast::get_lowest_layer(stream_).expires_never();
      delay_.expires_after(reply.delay);
      delay_.async_wait([self = this->shared_from_this(), res = std::move(reply.res)](beast::error_code) mutable {
        self->Write(std::move(res));
      });
      return;
    }
    Write(std::move(reply.res));
  }

  std::string PeerAddress() { return PeerOf(beast::get_lowest_layer(stream_).socket()); }

  // The client: the peer, or the last hop the trusted proxy names.
  std::string Address(const RequestMessage& msg) {
    std::string peer = PeerAddress();
    if (options_.trustedProxy.empty() || peer != options_.trustedProxy) return peer;
    const auto f = msg.find("X-Forwarded-For");
    if (f == msg.end()) return peer;
    const std::string_view v = f->value();
    // A proxy appends the address it saw, so what stands before the last comma came from the
    // client: "a, b" gives "b". If that is no valid address, the peer's own is used.
    const size_t comma = v.rfind(',');
    const std::string last = Trim(comma == std::string_view::npos ? v : v.substr(comma + 1));
    beast::error_code ec;
    net::ip::make_address(last, ec);
    return ec ? peer : last;
  }

  void Write(Response res) {
    // The write refers to the response until it completes, so the callback shares ownership of it.
    auto shared = std::make_shared<Response>(std::move(res));
    http::async_write(stream_, *shared, [self = this->shared_from_this(), shared](beast::error_code ec, size_t) {
      if (ec || !shared->keep_alive()) {
        self->Close();
        return;
      }
      self->Read();
    });
  }

  // Sends the headers alone; the events follow as raw writes and the end of the connection ends
  // the body, hence no keep-alive. The callback holds head and serializer because the write uses
  // both.
  void StartStream(Reply reply) {
    auto head = std::make_shared<http::response<http::empty_body>>(reply.res.result(), reply.res.version());
    for (const auto& field : reply.res) head->set(field.name_string(), field.value());
    head->keep_alive(false);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    beast::get_lowest_layer(stream_).expires_never();
    http::async_write_header(
        stream_, *serializer,
        [self = this->shared_from_this(), head, serializer, attach = std::move(reply.stream),
         owner = std::move(reply.streamOwner), share = reply.streamShare](beast::error_code ec, size_t) {
          if (ec) return self->Close();
          // Must precede attach(), as Queue() drops events while this is false. Older streams past
          // the owner's share are killed before the new one is attached.
          self->streaming_ = true;
          for (auto& old : self->limits_.AddStream(owner, share, self)) old->Kill();
          attach(self);
          self->Ping();
          self->WatchClose();
        });
  }

  // A stream's reader sends nothing more; its going is seen at once (the
  // live view's "kijkt mee" ends with the teacher's page), not at a ping.
  void WatchClose() {
    // What arrives is thrown away; only the error that ends the read matters.
    auto buffer = std::make_shared<std::array<char, 512>>();
    stream_.async_read_some(net::buffer(*buffer),
                            [self = this->shared_from_this(), buffer](beast::error_code ec, size_t) {
                              if (ec) return self->Close();
                              self->WatchClose();
                            });
  }

  void Ping() {
    ping_.expires_after(PingEvery);
    ping_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      // A line starting with a colon is a comment in an event stream, which browsers ignore.
      // Writing it also brings out a peer that vanished without closing.
      self->Queue(": ping\n\n");
      self->Ping();
    });
  }

  void Queue(std::string event) {
    if (closed_ || !streaming_) return;
    if (queue_.size() > 1000) return Close();  // a reader that does not read
    queue_.push_back(std::move(event));
    // The event being written stays at the front until it is done, so a size of 1 means no write
    // is running. A second event makes it 2 and waits for WriteQueued() to reach it.
    if (queue_.size() == 1) WriteQueued();
  }

  void WriteQueued() {
    // One write at a time, or the parts of two events could mix. The buffer points into the front
    // string, which a deque leaves in place when others are pushed behind it.
    net::async_write(stream_, net::buffer(queue_.front()),
                     [self = this->shared_from_this()](beast::error_code ec, size_t) {
                       if (ec) return self->Close();
                       self->queue_.pop_front();
                       if (!self->queue_.empty()) self->WriteQueued();
                     });
  }

  void Close() {
    // A read, a write and a ping can each report the same lost connection; only the first call
    // acts.
    if (closed_) return;
    closed_ = true;
    ping_.cancel();
    beast::error_code ec;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    } else {
      // A TLS close waits for the peer's answer; after five seconds the wait is cut off and the
      // socket is closed anyway.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().close(ignored);
      });
    }
  }

  Stream stream_;
  // options_ and handler_ are references to what Serve() holds, not copies.
  const ServerOptions& options_;
  const Handler& handler_;
  Limits& limits_;
  std::unique_ptr<Limits::Ticket> ticket_;
  bool tls_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Request> request_;
  net::steady_timer ping_, delay_;
  std::deque<std::string> queue_;
  bool streaming_ = false, closed_ = false;
};

// The soft file limit up to the hard one: every connection is a file.
int RaiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  // An unlimited hard limit is a huge number; the cap of 1048576 keeps the result within an int.
  const rlim_t want = std::min<rlim_t>(r.rlim_max, 1 << 20);
  if (r.rlim_cur < want) {
    rlimit raised = r;
    raised.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
}

// Splits at the last colon, so a bracketed IPv6 address keeps its own. ":8080" means every IPv4
// interface. Host names other than localhost are not looked up and fail. The endpoint is written
// only on success.
bool ParseListen(const std::string& text, tcp::endpoint* endpoint) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "0.0.0.0";
  if (host == "localhost") host = "127.0.0.1";
  beast::error_code ec;
  const auto address = net::ip::make_address(host, ec);
  // With at most five digits std::stoi cannot throw; 99999 still gets through here and is refused
  // below. Port 0 is accepted and lets the system choose.
  if (ec || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int p = std::stoi(port);
  if (p > 65535) return false;
  *endpoint = tcp::endpoint(address, static_cast<unsigned short>(p));
  return true;
}

}  // namespace

// Blocks until SIGINT or SIGTERM. Returns 2 for a malformed listen address, 1 when TLS or the
// listener cannot be set up, and 0 after a stop. With more than one thread, handler can be called
// concurrently.
int Serve(const ServerOptions& options, Handler handler, std::function<void()> daily,
          const std::function<void()>& stopped) {
  // A write to a peer that has gone (a client's socket, a replay's pipe that
  // has ended) must fail where it is made, not end the server.
  signal(SIGPIPE, SIG_IGN);
  tcp::endpoint endpoint;
  if (!ParseListen(options.listen, &endpoint)) {
    std::cerr << "weegklas: --listen takes ADDRESS:PORT, not " << options.listen << "\n";
    return 2;
  }
  const bool tls = !options.tlsCert.empty();
  std::optional<ssl::context> context;
  if (tls) {
    context.emplace(ssl::context::tls_server);
    // Leaves TLS 1.2 and newer.
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    beast::error_code ec;
    context->use_certificate_chain_file(options.tlsCert, ec);
    if (!ec) context->use_private_key_file(options.tlsKey, ssl::context::pem, ec);
    if (ec) {
      std::cerr << "weegklas: the TLS certificate or key cannot be used: " << ec.message() << "\n";
      return 1;
    }
  }
  net::io_context ioc(options.threads);
  tcp::acceptor acceptor(ioc);
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec keeps the first failure for the
  // message.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "weegklas: cannot listen on " << options.listen << ": " << ec.message() << "\n";
    return 1;
  }
  // Asked of the socket, since with port 0 only the system knows the port.
  const auto bound = acceptor.local_endpoint();
  std::string host = bound.address().to_string();
  if (bound.address().is_v6()) host = "[" + host + "]";
  std::cout << "weegklas: listening on " << (tls ? "https://" : "http://") << host << ":" << bound.port() << std::endl;

  const int files = RaiseFileLimit();
  // Room kept for the store, the replays' pipes and the log.
  const int total = options.maxConnections > 0 ? options.maxConnections : std::max(16, files - 128);
  // With 1024 files the defaults are 896 in total and 448 per address; with 100 files the lower
  // bounds give 16 and 8.
  const int perAddress = options.maxPerAddress > 0 ? options.maxPerAddress : std::max(8, total / 2);
  Limits limits(total, perAddress, std::max(1, options.streamsPerOwner), options.trustedProxy);
  net::steady_timer backOff(ioc);
  bool toldFull = false;
  std::function<void()> accept;
  accept = [&] {
    // One accept is pending at a time, so toldFull and backOff need no lock. Each socket gets a
    // strand of its own, on which its session will run.
    acceptor.async_accept(net::make_strand(ioc), [&](beast::error_code e, tcp::socket socket) {
      if (e == net::error::operation_aborted) return;
      if (e == net::error::no_descriptors || e == boost::system::errc::too_many_files_open_in_system ||
          e == net::error::no_buffer_space || e == net::error::no_memory) {
        // Retried at once this spun a core; the connection waits in the
        // backlog until a file is free.
        if (!toldFull) std::cerr << "weegklas: accepting paused: " << e.message() << std::endl;
        toldFull = true;
        backOff.expires_after(std::chrono::milliseconds(100));
        backOff.async_wait([&](beast::error_code w) {
          if (!w) accept();
        });
        return;
      }
      // Other errors, such as a client gone before it was accepted, concern that one connection,
      // and accepting goes on.
      if (!e) {
        toldFull = false;
        beast::error_code ignored;
        auto ticket = limits.Admit(PeerOf(socket));
        if (!ticket) {
          socket.close(ignored);  // no room: closed, not left to linger
        } else {
          // Small events leave at once instead of waiting to be joined with later data.
          socket.set_option(tcp::no_delay(true), ignored);
          if (tls) {
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(options, handler, limits, std::move(ticket),
                                                                            true, std::move(socket), *context)
                ->Start();
          } else {
            std::make_shared<Session<beast::tcp_stream>>(options, handler, limits, std::move(ticket), false,
                                                         std::move(socket))
                ->Start();
          }
        }
      }
      accept();
    });
  };
  accept();

  net::signal_set signals(ioc, SIGINT, SIGTERM);
  // Makes run() return on every thread: a handler already running finishes, but queued ones are
  // not started.
  signals.async_wait([&](beast::error_code, int) { ioc.stop(); });

  net::steady_timer dayTimer(ioc);
  std::function<void()> everyDay;
  // Runs daily once at the start and then every 24 hours, counted from the start and not tied to a
  // time of day. It is posted, so the first run waits for the loop and occupies one of its
  // threads.
  everyDay = [&] {
    net::post(ioc, [&] {
      if (daily) daily();
    });
    dayTimer.expires_after(std::chrono::hours(24));
    dayTimer.async_wait([&](beast::error_code e) {
      if (!e) everyDay();
    });
  };
  everyDay();

  std::vector<std::thread> threads;
  // The calling thread is one of the pool: 4 threads means three started here.
  for (int i = 1; i < options.threads; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  // Called after the joins, when no handler or daily job is still running on the pool.
  if (stopped) stopped();
  return 0;
}

}  // namespace klas
