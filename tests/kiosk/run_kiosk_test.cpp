#include "kiosk/run_kiosk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/local_pages.h"

namespace qv {
namespace {

constexpr ClientArea area{1600, 1000, 2};

// A shell that records what run_kiosk asks of it; `fail_at` names the operation that fails.
struct FakeShell {
  std::vector<std::string> calls;
  std::string fail_at;
  ViewsStart start;
  std::vector<LoopEvent> events;  // what the loop delivers before a step ends the run
  std::vector<View> focused;
  std::vector<std::pair<View, std::string>> opened;
  std::vector<std::optional<Instant>> wake_ups;  // of each step, in order
  Shell shell;
  Instant now{};

  FakeShell() {
    shell.origin = std::string(linux_origin);
    shell.open_window = [this]() -> Result<void> { return record("open_window"); };
    shell.client_area = [] { return area; };
    shell.make_views = [this](const std::shared_ptr<AppState>&,
                              const ViewsStart& views) -> Result<void> {
      start = views;
      return record("make_views");
    };
    shell.host = [this] {
      calls.push_back("host");
      Host host;
      host.run_script = [](View, std::string_view) {};
      host.open_address = [this](View view, std::string_view address) {
        opened.emplace_back(view, std::string(address));
      };
      host.restart_view = [](View, std::string_view) {};
      host.set_bounds = [](View, Bounds) {};
      host.focus = [this](View view) { focused.push_back(view); };
      host.dismiss = [](View) {};
      host.report = [](std::string_view) {};
      host.answer_media = [](std::uint64_t, bool) {};
      host.stop_capture = [](Device) {};
      host.set_sound = [](Sound) {};
      host.client_area = [] { return area; };
      host.now = [this] { return now; };
      host.origin = std::string(linux_origin);
      return host;
    };
    shell.run_loop = [this](const Stepper& stepper) {
      calls.push_back("run_loop");
      for (const LoopEvent& event : events) {
        LoopControl control;
        // The loop wakes for a deadline when it is due.
        if (std::holds_alternative<DeadlinePassed>(event) && !wake_ups.empty() && wake_ups.back()) {
          now = *wake_ups.back();
        }
        const Step step = stepper.take(event);
        wake_ups.push_back(step.wake_at);
        stepper.apply(step, control);
        if (control.exiting()) return;
      }
    };
    shell.close = [this] { calls.push_back("close"); };
  }

  Result<void> record(const std::string& name) {
    calls.push_back(name);
    if (name == fail_at) return fail(name + " failed");
    return {};
  }
};

TEST(RunKiosk, StartsInOrderAndClosesAfterTheLoop) {
  FakeShell fake;
  // A kiosk not set up yet may be closed with the window: that step ends the run.
  fake.events = {LoopStarted{}, CloseRequested{}, LoopStarted{}};
  ASSERT_TRUE(run_kiosk(fake.shell, AppState{}));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open_window", "make_views", "host",
                                                  "run_loop", "close"}));
  // The steps' effects reach the views through the host, up to the step that ended the run.
  EXPECT_EQ(fake.focused, std::vector<View>{View::Portal});
}

TEST(RunKiosk, FirstPlacesComeFromTheLayoutAndFirstPagesFromTheOrigin) {
  FakeShell fake;
  ASSERT_TRUE(run_kiosk(fake.shell, AppState{}));
  const Layout layout = layout_for(area);
  EXPECT_EQ(fake.start.bar.bounds, layout.bar);
  EXPECT_EQ(fake.start.portal.bounds, layout.portal);
  EXPECT_EQ(fake.start.portal.address, "qvexam://localhost/connect");
  EXPECT_EQ(views_start(area, linux_origin).bar.address, "qvexam://localhost/bar");
}

// The portal's web process starts alone: the bar view is made without a page, and the first
// step wakes the loop for the bar's page half a second later at the latest (its opening on the
// portal's first document is tested with the step).
TEST(RunKiosk, TheBarsFirstPageWaitsAtMostHalfASecond) {
  FakeShell fake;
  fake.now = Instant{} + std::chrono::seconds(3);
  fake.events = {LoopStarted{}, DeadlinePassed{}};
  const Instant started = fake.now;
  ASSERT_TRUE(run_kiosk(fake.shell, AppState{}));
  EXPECT_FALSE(fake.start.bar.address.has_value());
  ASSERT_EQ(fake.wake_ups.size(), 2u);
  EXPECT_EQ(fake.wake_ups[0], started + std::chrono::milliseconds(500));
  EXPECT_EQ(fake.opened, (std::vector<std::pair<View, std::string>>{
                             {View::Bar, "qvexam://localhost/bar"}}));
}

TEST(RunKiosk, AFailedStepClosesWhatWasMadeAndGivesItsMessage) {
  struct Case {
    const char* fail_at;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"open_window", {"open_window", "close"}},
      {"make_views", {"open_window", "make_views", "close"}},
  };
  for (const Case& c : cases) {
    FakeShell fake;
    fake.fail_at = c.fail_at;
    const auto ran = run_kiosk(fake.shell, AppState{});
    ASSERT_FALSE(ran) << c.fail_at;
    EXPECT_EQ(ran.error(), std::string(c.fail_at) + " failed");
    EXPECT_EQ(fake.calls, c.calls) << c.fail_at;
  }
}

}  // namespace
}  // namespace qv
