// The network state the bar shows: one for the kiosk, from the bar's probes, and from the
// waiting page's tries while the portal view shows it.
#include "events/network.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace qv::testing {
namespace {

const std::string connect = std::string(origin) + "/connect";
const std::string paper = std::string(portal) + "/student/tests/7";

nlohmann::json report(bool online) { return {{"kind", "network"}, {"online", online}}; }

class NetworkTest : public EventsTest {
 protected:
  void SetUp() override {
    configure();
    show_in_portal(paper);
    clear_recorded();
  }
  std::vector<std::string> told() const {
    std::vector<std::string> scripts;
    for (const std::string& script : scripts_in(View::Bar)) {
      if (script.rfind("bar.network(", 0) == 0) scripts.push_back(script);
    }
    return scripts;
  }
};

TEST_F(NetworkTest, TheBarIsToldEachChangeOfItsOwnProbes) {
  EXPECT_FALSE(app().online.has_value());
  for (const bool online : {true, true, false, false, true}) bar(report(online));
  EXPECT_EQ(told(), (std::vector<std::string>{"bar.network(true)", "bar.network(false)",
                                              "bar.network(true)"}));
  EXPECT_EQ(app().online, true);
}

// The bar said "Online" while the waiting page said "Waiting for the internet": the page's
// tries now decide while it shows, and the bar's probes wait.
TEST_F(NetworkTest, WhileTheWaitingPageShowsItsTriesDecide) {
  bar(report(true));
  show_in_portal(connect);
  clear_recorded();
  portal_message(connect, report(false));
  EXPECT_EQ(told(), std::vector<std::string>{"bar.network(false)"});
  bar(report(true));
  EXPECT_EQ(app().online, false) << "the bar's probe waits while the page shows";
  portal_message(connect, report(true));
  EXPECT_EQ(app().online, true);

  // Back on the portal, the bar's probes count again.
  show_in_portal(paper);
  bar(report(false));
  EXPECT_EQ(app().online, false);
}

TEST_F(NetworkTest, OnlyTheWaitingPageTheViewShowsReports) {
  bar(report(true));
  clear_recorded();
  // A portal page, and the connect page's address while the view shows another document.
  portal_message(paper, report(false));
  portal_message(connect, report(false));
  EXPECT_EQ(app().online, true);
  // Malformed reports change nothing.
  for (const nlohmann::json& bad : {nlohmann::json{{"kind", "network"}},
                                    nlohmann::json{{"kind", "network"}, {"online", "no"}},
                                    nlohmann::json{{"kind", "network"}, {"online", 0}}}) {
    bar(bad);
  }
  EXPECT_EQ(app().online, true);
  EXPECT_TRUE(told().empty());
}

}  // namespace
}  // namespace qv::testing
