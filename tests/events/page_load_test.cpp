// Finished portal loads and the tick.
#include "events/page_load.h"

#include "events/scripts.h"
#include "events/deadlines.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

using PageLoadTest = EventsTest;

TEST_F(PageLoadTest, APortalPageIsRecordedScannedAndChecksForUpdatesOnce) {
  configure();
  const std::string first = portal_page("/student/tests/12");
  loaded(first);
  EXPECT_EQ(saved_state().last_url, first);
  EXPECT_EQ(app().state.last_url, first);
  EXPECT_EQ(scripts_in(View::Portal),
            (std::vector<std::string>{held_scan_script(ScanReason::Load),
                                      std::string(update_check_script())}));
  EXPECT_TRUE(app().update_checked);

  // Every later load is saved again, also with the same address, but checks no more.
  clear_recorded();
  std::filesystem::remove(state_path());
  advance(seconds(5));
  loaded(first);
  EXPECT_TRUE(state_file_exists());
  EXPECT_EQ(scripts_in(View::Portal),
            std::vector<std::string>{held_scan_script(ScanReason::Load)});
  EXPECT_EQ(app().last_held_scan, now());
}

TEST_F(PageLoadTest, LocalPagesAndOtherSitesChangeNothing) {
  configure();
  for (const char* address :
       {"qvexam://localhost/connect", "https://kings.example.org.evil/", "https://other.example/",
        "https://kings.example.orgx", ""}) {
    loaded(address);
  }
  EXPECT_FALSE(state_file_exists());
  EXPECT_FALSE(app().state.last_url.has_value());
  EXPECT_FALSE(app().update_checked);
  EXPECT_TRUE(recorded.scripts.empty());
}

TEST_F(PageLoadTest, WithoutConfigurationNoLoadIsRecorded) {
  loaded(portal_page("/"));
  EXPECT_FALSE(state_file_exists());
  EXPECT_TRUE(recorded.scripts.empty());
}

TEST_F(PageLoadTest, TheTickScansThePortalMoreThanTwentySecondsAfterTheLastScan) {
  configure();
  show_in_portal(portal_page("/student"));
  const std::string scan = held_scan_script(ScanReason::Tick);

  advance(seconds(20));
  tick();
  EXPECT_TRUE(recorded.scripts.empty()) << "exactly 20 seconds is not more than 20";

  advance(nanoseconds(1));
  tick();
  EXPECT_EQ(scripts_in(View::Portal), std::vector<std::string>{scan});
  EXPECT_EQ(app().last_held_scan, now());

  // A load restarts the 20 seconds.
  advance(seconds(15));
  loaded(portal_page("/student"));
  clear_recorded();
  advance(seconds(15));
  tick();
  EXPECT_TRUE(recorded.scripts.empty());
  advance(seconds(6));
  tick();
  EXPECT_EQ(scripts_in(View::Portal), std::vector<std::string>{scan});
}

TEST_F(PageLoadTest, TheTickScansOnlyWhenThePortalViewIsOnThePortal) {
  advance(seconds(60));
  show_in_portal(portal_page("/"));
  tick();  // no configuration
  configure();
  show_in_portal(std::nullopt);
  tick();  // the address cannot be read
  show_in_portal("https://kings.example.org.evil/");
  tick();
  show_in_portal("qvexam://localhost/connect");
  tick();
  EXPECT_TRUE(recorded.scripts.empty());
}

TEST(Scripts, TheHeldScanCarriesItsReasonBetweenTheQuotationMarks) {
  const std::string load = held_scan_script(ScanReason::Load);
  EXPECT_NE(load.find("reason: \"load\""), std::string::npos) << load;
  EXPECT_NE(held_scan_script(ScanReason::Tick).find("reason: \"tick\""), std::string::npos);
  EXPECT_NE(held_scan_script(ScanReason::Exit).find("reason: \"exit\""), std::string::npos);
  EXPECT_EQ(load.find("__REASON__"), std::string::npos);
  EXPECT_TRUE(load.starts_with("(function"));
  EXPECT_NE(update_check_script().find("/api/backend/public/downloads/offline-cbt/latest"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::testing
