#pragma once
// The one record of the running kiosk, and the rule by which its users take it.
#include <cassert>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/records.h"

namespace qv {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using std::chrono::seconds;

enum class LeaveKind { Exit, ChangeSchool };

struct AppState {
  std::string machine_dir;
  std::string user_dir;
  State state;
  std::optional<Config> config;
  std::optional<std::string> pending_target;
  std::optional<Instant> unlocked_until;
  std::optional<Instant> pin_locked_until;
  std::optional<std::pair<LeaveKind, Instant>> pending_leave;
  std::uint32_t wrong_pins = 0;
  bool setup_served = false;
  bool update_checked = false;
  std::optional<LeaveKind> unsent_warned;
  // Set only by the host when it opens the setup page for a change of school while a
  // configuration exists; serving the setup page once uses it up.
  bool setup_permitted = false;
};

// The AppState shared by the event handler, the local page handler and the portal view's
// navigation policy. Everything runs on one thread: this is exclusive-use borrowing, not a
// lock. A step takes the state and gives it back (the Borrow's end) before it runs a script,
// opens an address, calls another flow or returns.
class SharedState {
 public:
  explicit SharedState(AppState initial) : value_(std::move(initial)) {}

  class Borrow {
   public:
    explicit Borrow(SharedState& owner) : owner_(&owner) { owner_->in_use_ = true; }
    Borrow(Borrow&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow() { give_back(); }
    AppState& operator*() const { return owner_->value_; }
    AppState* operator->() const { return &owner_->value_; }
    void give_back() {
      if (owner_ != nullptr) std::exchange(owner_, nullptr)->in_use_ = false;
    }

   private:
    SharedState* owner_;
  };

  // For the event handler and its flows: the state is always free when a step begins.
  Borrow take() {
    assert(!in_use_ && "the application state is held across a step");
    return Borrow(*this);
  }

  // For the local page handler and the navigation policy: the state at once, or nothing
  // when it is in use. Never waits.
  std::optional<Borrow> try_take() {
    if (in_use_) return std::nullopt;
    return Borrow(*this);
  }

  bool in_use() const { return in_use_; }

 private:
  AppState value_;
  bool in_use_ = false;
};

}  // namespace qv
