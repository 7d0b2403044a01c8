/*
 * Runs the store's statements on PostgreSQL through libpq and passes on its notifications. A query
 * is translated and prepared the first time a connection meets its text, then executed by name,
 * and its rows come back as optional strings. Queries and scripts share one check that turns a
 * failed result into a DbError with a fault kind. The listener has a connection and a thread of
 * its own, so its waiting does not hold up a query.
 */
#include <libpq-fe.h>
#include <sys/select.h>

#include <atomic>
#include <map>
#include <thread>

#include "server/store/db.h"

namespace klas {
namespace {

constexpr Oid ByteaOid = 17;

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not expanded again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ? becomes $1, $2, ... (the statements hold no ? in literals).
std::string Numbered(const std::string& sql) {
  std::string out;
  int n = 0;
  for (const char c : sql) {
    if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Owns one result and clears it at the end of the scope, also when Check throws.
class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

class PgConn : public Conn {
 public:
  explicit PgConn(const std::string& url) : url_(url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish frees it. The
      // destructor does not run when a constructor throws, which is why the connection is closed
      // here.
      const std::string why = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError(DbFault::Unavailable, "cannot reach PostgreSQL: " + why);
    }
    Settle();
  }
  ~PgConn() override { PQfinish(conn_); }
  bool Postgres() const override { return true; }
  bool Broken() const override { return PQstatus(conn_) != CONNECTION_OK; }
  void Mend() override {
    PQreset(conn_);
    // Prepared statements end with their session, so names kept from before the reset would no
    // longer exist on the server.
    statements_.clear();
    if (Broken()) throw DbError(DbFault::Unavailable, "PostgreSQL is not reachable");
    Settle();  // a reset connection is a new session
  }

  std::vector<Row> Query(std::string_view sqlIn, const std::vector<Value>& params) override {
    const std::string sql(sqlIn);
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      // Appended: GCC 12 misreads "s" + a temporary as an overlap (-Wrestrict).
      const std::string name = std::string(1, 's').append(std::to_string(statements_.size() + 1));
      PgResult r(PQprepare(conn_, name.c_str(), Numbered(Replace(sql, "{lock}", "FOR UPDATE")).c_str(), 0, nullptr));
      Check(r.get());
      // Remembered only once the prepare has passed the check, so a failed statement is prepared
      // afresh next time. The first two statements are named s1 and s2.
      it = statements_.emplace(sql, name).first;
    }
    // values holds bare pointers, so the printed integers must live here until the execution. The
    // vector has its full size from the start, which keeps those pointers valid.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      switch (v.kind) {
        case Value::Null:
          values[i] = nullptr;
          break;
        case Value::Int:
          texts[i] = std::to_string(v.i);
          values[i] = texts[i].c_str();
          break;
        case Value::Text:
          values[i] = v.s.c_str();
          break;
        case Value::Blob:
          values[i] = v.s.data();
          lengths[i] = static_cast<int>(v.s.size());
          // Format 1 is binary: the bytes go as they are, with the length given, so zero bytes
          // survive. The other kinds stay in format 0, text, where libpq ignores the length.
          formats[i] = 1;
          break;
      }
    }
    PgResult r(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), values.data(), lengths.data(),
                              formats.data(), 0));
    Check(r.get());
    std::vector<Row> rows;
    const int n = PQntuples(r.get()), columns = PQnfields(r.get());
    for (int i = 0; i < n; ++i) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r.get(), i, c)) {
          // An empty optional marks SQL NULL and keeps it apart from an empty string.
          row.emplace_back();
        } else if (PQftype(r.get(), c) == ByteaOid) {
          // Results are asked for in text format, where a bytea arrives escaped. libpq allocates
          // the decoded bytes, which are copied into the row and then freed.
          size_t size = 0;
          unsigned char* bytes =
              PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), i, c)), &size);
          row.emplace_back(std::string(reinterpret_cast<char*>(bytes), size));
          PQfreemem(bytes);
        } else {
          row.emplace_back(std::string(PQgetvalue(r.get(), i, c), static_cast<size_t>(PQgetlength(r.get(), i, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Script(std::string_view sql) override {
    const std::string text = Replace(Replace(std::string(sql), "{serial}", "BIGSERIAL PRIMARY KEY"), "{blob}", "BYTEA");
    // PQexec accepts several statements in one string, which a prepared statement does not.
    PgResult r(PQexec(conn_, text.c_str()));
    Check(r.get());
  }
  void Begin() override { Script("BEGIN"); }
  void Commit() override { Script("COMMIT"); }
  void Rollback() override {
    // When the connection is lost, the server drops the open transaction itself.
    if (!Broken()) Script("ROLLBACK");
  }

 private:
  // An acknowledgement waits for the commit's WAL flush, whatever the
  // database's default says.
  void Settle() { Script("SET client_min_messages = warning; SET synchronous_commit = on"); }
  void Check(PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const std::string code = state ? state : "";
    DbFault fault = DbFault::Other;
    // 53300, too many connections, has to be tested before the rest of class 53. So 53300 gives
    // Unavailable, 53100 gives Full, and 23505, a duplicate key, gives Conflict.
    if (Broken() || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0 || code == "53300") {
      fault = DbFault::Unavailable;
    } else if (code.rfind("53", 0) == 0) {
      fault = DbFault::Full;
    } else if (code.rfind("23", 0) == 0) {
      fault = DbFault::Conflict;
    }
    throw DbError(fault, std::string("postgresql: ") + PQerrorMessage(conn_));
  }

  std::string url_;
  PGconn* conn_ = nullptr;
  std::map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<Conn> OpenPostgres(const std::string& url) { return std::make_unique<PgConn>(url); }

struct Listener::Impl {
  std::string url, channel;
  std::function<void(const std::string&)> deliver;
  std::atomic<bool> stop{false};
  std::thread thread;

  void Run() {
    while (!stop) {
      PGconn* conn = PQconnectdb(url.c_str());
      if (PQstatus(conn) == CONNECTION_OK) {
        char* quoted = PQescapeIdentifier(conn, channel.c_str(), channel.size());
        // LISTEN takes no parameters, so the channel is quoted as an identifier, which also keeps
        // its upper and lower case.
        PGresult* r = PQexec(conn, ("LISTEN " + std::string(quoted)).c_str());
        PQfreemem(quoted);
        const bool listening = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        while (listening && !stop && PQstatus(conn) == CONNECTION_OK) {
          const int fd = PQsocket(conn);
          // The set and the timeout are built anew each round, because select may change both.
          fd_set set;
          FD_ZERO(&set);
          FD_SET(fd, &set);
          timeval wait{0, 250000};  // to see stop soon
          if (select(fd + 1, &set, nullptr, nullptr, &wait) < 0) break;
          if (!PQconsumeInput(conn)) break;
          while (PGnotify* n = PQnotifies(conn)) {
            // Runs on the listener's thread, so the next notification waits until deliver returns.
            deliver(n->extra ? n->extra : "");
            PQfreemem(n);
          }
        }
      }
      PQfinish(conn);
      // Pauses up to a second before reconnecting, in four slices so that stop is noticed between
      // them.
      for (int i = 0; i < 4 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
};

Listener::Listener(std::string url, std::string channel, std::function<void(const std::string&)> deliver)
    : impl_(std::make_unique<Impl>()) {
  impl_->url = std::move(url);
  impl_->channel = std::move(channel);
  impl_->deliver = std::move(deliver);
  // Started last, since Run reads the fields set above without a lock.
  impl_->thread = std::thread([this] { impl_->Run(); });
}

Listener::~Listener() {
  // stop is set before the join, which would otherwise wait for a loop that does not end. Impl
  // outlives the thread because it is destroyed only after the join.
  impl_->stop = true;
  impl_->thread.join();
}

}  // namespace klas
