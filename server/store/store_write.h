// How the store writes: on SQLite through the one writer, which commits
// many callers' work in one synced transaction; on PostgreSQL in a
// transaction of a pooled connection. For the store's own files only.
#pragma once
#include <exception>
#include <future>
#include <optional>
#include <type_traits>

#include "server/store/store.h"

namespace klas {

template <class F>
auto Store::Write(F&& f) -> decltype(f(std::declval<Conn&>())) {
  using Result = decltype(f(std::declval<Conn&>()));
  if (!writer_) {
    auto c = pool_->Get();
    return InTransaction(*c, [&] { return f(*c); });
  }
  std::promise<void> committed;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
  writer_->Submit(
      [&](Conn& c) {
        if constexpr (std::is_void_v<Result>) {
          f(c);
          result = true;
        } else {
          result = f(c);
        }
      },
      [&](const std::exception_ptr& e) {
        if (e) {
          committed.set_exception(e);
        } else {
          committed.set_value();
        }
      });
  committed.get_future().get();
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace klas
