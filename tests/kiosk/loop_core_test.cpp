// The loop's common work: the order of the lanes, the steps taken at once for what the views
// report of themselves, and the budget of what each view's pages may post.
#include "kiosk/loop_core.h"

#include "events/view_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Names events by what they are; messages by their "n" member.
std::string name_of(const LoopEvent& event) {
  if (const auto* m = std::get_if<BarMessage>(&event)) return "bar " + m->value.value("n", "");
  if (const auto* m = std::get_if<PortalMessage>(&event)) return "portal " + m->value.value("n", "");
  if (std::holds_alternative<ViewCommitted>(event)) return "committed";
  if (std::holds_alternative<WindowResized>(event)) return "resized";
  if (std::holds_alternative<DeadlinePassed>(event)) return "deadline";
  return "other";
}

std::string message(const std::string& n) { return R"({"kind":"x","n":")" + n + R"("})"; }

// A loop whose steps record the events they were taken for and, separately, the steps whose
// effects were carried out.
struct Recording {
  LoopCore loop;
  std::vector<std::string> taken;
  std::vector<std::string> applied;
  std::vector<std::string> log;
  Instant now = Instant{} + std::chrono::hours(1);

  Recording() {
    loop.stepper.take = [this](const LoopEvent& event) {
      taken.push_back(name_of(event));
      Step step;
      step.effects.push_back(RunScript{View::Bar, name_of(event)});
      return step;
    };
    loop.stepper.apply = [this](const Step& step, LoopControl&) {
      applied.push_back(std::get<RunScript>(step.effects.front()).script);
    };
    loop.queue.log = [this](const std::string& line) { log.push_back(line); };
    loop.running = true;
  }
  void drain() {
    while (has_work(loop)) do_work(loop);
  }
  void offer(View view, const std::string& text) {
    post_message(loop, view, text, view == View::Bar ? "qvexam://localhost/bar" : "https://p/", now);
  }
};

TEST(LoopCore, TheKiosksOwnEventsComeFirstThenTheBarsThenThePortals) {
  Recording r;
  r.offer(View::Portal, message("1"));
  r.offer(View::Portal, message("2"));
  r.offer(View::Bar, message("a"));
  post(r.loop, WindowResized{});
  r.offer(View::Bar, message("b"));
  r.drain();
  EXPECT_EQ(r.taken, (std::vector<std::string>{"resized", "bar a", "bar b", "portal 1", "portal 2"}));
  EXPECT_EQ(r.applied, r.taken);
}

TEST(LoopCore, WhatAViewReportsOfItselfIsSteppedAtOnceAndItsEffectsWaitForTheLoop) {
  Recording r;
  r.offer(View::Portal, message("1"));
  post(r.loop, ViewCommitted{View::Portal, "https://p/"});
  EXPECT_EQ(r.taken, std::vector<std::string>{"committed"}) << "stepped inside the post";
  EXPECT_TRUE(r.applied.empty()) << "no effect is carried out from within the engine";
  // A deadline carries out the waiting effects first.
  step_now(r.loop, DeadlinePassed{});
  EXPECT_EQ(r.applied, (std::vector<std::string>{"committed", "deadline"}));
  r.drain();
  EXPECT_EQ(r.applied, (std::vector<std::string>{"committed", "deadline", "portal 1"}));

  // Before the loop runs, such reports queue like everything else.
  Recording before;
  before.loop.running = false;
  post(before.loop, ViewCommitted{View::Portal, "https://p/"});
  EXPECT_TRUE(before.taken.empty());
  EXPECT_TRUE(has_events(before.loop.queue));
}

TEST(LoopCore, EachViewsPagesPostWithinABudget) {
  Recording r;
  for (int i = 0; i < 100; ++i) r.offer(View::Portal, message(std::to_string(i)));
  // The bar's budget is its own.
  for (int i = 0; i < 3; ++i) r.offer(View::Bar, message(std::to_string(i)));
  r.drain();
  EXPECT_EQ(r.taken.size(), message_burst + 3);
  EXPECT_EQ(r.taken[0], "bar 0");
  EXPECT_EQ(r.taken.back(), "portal " + std::to_string(message_burst - 1));
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0], "Quorvane Exam: dropped 1 message from the portal view's pages (over the "
                      "budget or the size cap)");

  // One more every 50 ms, up to a burst again; drops are logged at most every 10 s.
  r.taken.clear();
  r.now += milliseconds(120);
  for (int i = 0; i < 5; ++i) r.offer(View::Portal, message("later"));
  r.now += seconds(60);
  for (std::size_t i = 0; i < message_burst + 1; ++i) r.offer(View::Portal, message("rested"));
  r.drain();
  EXPECT_EQ(std::count(r.taken.begin(), r.taken.end(), "portal later"), 2);
  EXPECT_EQ(std::count(r.taken.begin(), r.taken.end(), "portal rested"),
            static_cast<long>(message_burst));
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_TRUE(r.log[1].starts_with("Quorvane Exam: dropped 82 messages from the portal view's"))
      << r.log[1];
}

// A report a shell reads itself out of a page's text (the Windows capture guard's) spends the
// same budget as the view's messages, and counts as dropped over it.
TEST(LoopCore, AReportTheShellReadsItselfSpendsTheViewsBudget) {
  Recording r;
  for (std::size_t i = 0; i + 1 < message_burst; ++i) {
    EXPECT_TRUE(spend_message(r.loop.queue, View::Portal, r.now));
  }
  r.offer(View::Portal, message("last"));
  EXPECT_FALSE(spend_message(r.loop.queue, View::Portal, r.now));
  r.offer(View::Portal, message("over"));
  EXPECT_TRUE(spend_message(r.loop.queue, View::Bar, r.now)) << "the bar's budget is its own";
  r.drain();
  EXPECT_EQ(r.taken, std::vector<std::string>{"portal last"});
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_TRUE(r.log[0].starts_with("Quorvane Exam: dropped 1 message from the portal view's"))
      << r.log[0];
}

TEST(LoopCore, AnOverlongTextIsDroppedBeforeItIsParsedAndCountsAsDropped) {
  Recording r;
  r.offer(View::Bar, R"({"kind":"x","pad":")" + std::string(message_size_cap, 'x') + R"("})");
  r.offer(View::Bar, std::string(50 << 20, '{'));
  r.offer(View::Bar, message("fine"));
  r.drain();
  EXPECT_EQ(r.taken, std::vector<std::string>{"bar fine"});
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_TRUE(r.log[0].starts_with("Quorvane Exam: dropped 1 message from the bar view's"));
}

TEST(LoopCore, NothingIsSteppedOnceTheRunHasEnded) {
  Recording r;
  r.loop.stepper.apply = [&](const Step&, LoopControl& control) { control.exit(); };
  r.offer(View::Portal, message("1"));
  r.offer(View::Portal, message("2"));
  do_work(r.loop);
  EXPECT_TRUE(r.loop.ended);
  EXPECT_FALSE(has_work(r.loop)) << "what waited is dropped";
  post(r.loop, ViewCommitted{View::Portal, "https://p/"});
  r.offer(View::Portal, message("3"));
  step_now(r.loop, DeadlinePassed{});
  EXPECT_EQ(r.taken, std::vector<std::string>{"portal 1"});
}

}  // namespace
}  // namespace qv
