#pragma once
// The one record of the running kiosk, and the rule by which its users take it.
#include <cassert>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "config/records.h"

namespace qv {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using std::chrono::seconds;

enum class LeaveKind { Exit, ChangeSchool };

// The setup page for a change of school while a configuration exists. The host opens it at a
// one-time address that no page knows; the page handler serves that address once, and the
// "setup" message counts only from the document shown at it (src/main/setup_permission.h).
struct SetupPermission {
  enum class Phase {
    Granted,  // the host is opening the address
    Served,   // the page handler has answered it
    Shown,    // the portal view shows the document at the address
  };
  std::string address;
  Phase phase = Phase::Granted;
  bool operator==(const SetupPermission&) const = default;
};

// What a view's recent crashes call for: after a few in a short time it rests a while before
// it opens its page again, so a page that keeps crashing cannot make the kiosk spin.
struct CrashRecord {
  std::deque<Instant> recent;  // the crashes within the last crash window, oldest first
  bool operator==(const CrashRecord&) const = default;
};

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
  // Granted only by the invigilator's change of school while a configuration exists.
  std::optional<SetupPermission> setup_permission;
  // The update notice the bar shows, so that a bar shown anew shows it too.
  std::optional<std::string> update_notice;
  // The last document the portal view showed that it may show.
  std::optional<std::string> portal_document;
  CrashRecord portal_crashes;
  CrashRecord bar_crashes;
  // After repeated crashes: the connect page's next wait before it tries the portal again, and
  // the moment the bar view opens its page again.
  std::optional<std::chrono::milliseconds> connect_pause;
  std::optional<Instant> bar_reopen_at;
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
