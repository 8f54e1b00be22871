/*
 * Checks how the portal is held back while the bar has the keyboard focus, and which permission
 * and credential requests are refused. The plain TEST cases call the policy functions on an
 * AppState filled in by hand, so no event runs there. The BarUseTest cases go through the driver:
 * each focus report or bar message is one step, and the test then reads the state and the recorded
 * focus and dismiss calls. Those lists grow from step to step, so the expected values are running
 * totals until clear_recorded().
 */
#include "events/bar_use.h"

#include <gtest/gtest.h>

#include "events/view_policy.h"
#include "fixture.h"

namespace qv::testing {
namespace {

TEST(DecideDialog, WhileTheBarIsInUseNoDialogShows) {
  struct Case {
    View view;
    bool bar_focused;
    bool host_navigating;
    DialogKind kind;
    DialogAnswer expected;
  };
  using K = DialogKind;
  using A = DialogAnswer;
  const Case cases[] = {
      // The candidate at the portal: the page's dialogs show.
      {View::Portal, false, false, K::Alert, A::Show},
      {View::Portal, false, false, K::Confirm, A::Show},
      {View::Portal, false, false, K::Prompt, A::Show},
      {View::Portal, false, false, K::LeaveConfirmation, A::Show},
      // The invigilator at the bar: none shows, none takes the keys.
      {View::Portal, true, false, K::Alert, A::Dismiss},
      {View::Portal, true, false, K::Confirm, A::Dismiss},
      {View::Portal, true, false, K::Prompt, A::Dismiss},
      {View::Portal, true, false, K::LeaveConfirmation, A::Dismiss},
      // The host leaves the page: it lets the host go, whoever has the focus.
      {View::Portal, false, true, K::LeaveConfirmation, A::AnswerForLeaving},
      {View::Portal, true, true, K::LeaveConfirmation, A::AnswerForLeaving},
      {View::Portal, false, true, K::Prompt, A::Dismiss},
      {View::Portal, true, true, K::Alert, A::Dismiss},
      // The bar page opens none; any other document in the bar view gets none.
      {View::Bar, false, false, K::Prompt, A::Dismiss},
      {View::Bar, true, false, K::Alert, A::Dismiss},
      {View::Bar, false, true, K::LeaveConfirmation, A::AnswerForLeaving},
  };
  for (const Case& c : cases) {
    // A fresh state for each row, so a host navigation set for one row cannot change the answer of
    // the next.
    AppState app;
    app.bar_focused = c.bar_focused;
    // The navigation is entered for the view that raises the dialog. Only its presence separates
    // the rows; the address is the same in all of them.
    if (c.host_navigating) host_navigation(app, c.view) = HostNavigation{"qvexam://localhost/x"};
    EXPECT_EQ(decide_dialog(app, c.view, c.kind), c.expected)
        << (c.view == View::Bar ? "bar" : "portal") << " focused=" << c.bar_focused
        << " host=" << c.host_navigating << " kind=" << static_cast<int>(c.kind);
    // Asked on every row, so the portal's answer is shown to follow the bar's focus alone, with or
    // without a host navigation. The bar view may take the focus in either case.
    EXPECT_EQ(page_may_take_focus(app, View::Portal), !c.bar_focused);
    EXPECT_TRUE(page_may_take_focus(app, View::Bar));
  }
}

TEST(Permissions, OnlyReadingTheClipboardIsGranted) {
  for (const View view : {View::Bar, View::Portal}) {
    EXPECT_TRUE(may_grant(AppState{}, view, Permission::ClipboardRead));
    // The refused permissions are listed one by one, so a value added to Permission is not covered
    // until it is added here too.
    for (const Permission refused :
         {Permission::PointerLock, Permission::KeyboardLock, Permission::Microphone,
          Permission::Camera, Permission::ScreenCapture, Permission::Geolocation,
          Permission::Notifications, Permission::Other}) {
      EXPECT_FALSE(may_grant(AppState{}, view, refused)) << static_cast<int>(refused);
    }
  }
}

TEST(Authentication, NoChallengeIsPutToThePersonAtTheComputer) {
  AppState app;
  app.config = Config{"kings", "https://kings.example.org", "", ""};
  for (const bool bar_focused : {false, true}) {
    app.bar_focused = bar_focused;
    // The portal's own pages, a foreign frame and a proxy with a port: being the configured school
    // earns a sender no exception.
    for (const char* from : {"https://kings.example.org/student/tests/1",
                             "https://kings.example.org/", "https://other.example/frame",
                             "http://proxy.example:3128/"}) {
      EXPECT_FALSE(may_ask_credentials(app, View::Portal, from)) << from;
      EXPECT_FALSE(may_ask_credentials(app, View::Bar, from)) << from;
    }
  }
}

class BarUseTest : public EventsTest {};

TEST_F(BarUseTest, TheBarTakingTheFocusClosesWhatThePortalShowsOverItselfOnce) {
  configure();
  send(ViewFocus{View::Portal, true});
  EXPECT_FALSE(bar_in_use(app()));
  EXPECT_TRUE(recorded.dismissed.empty());

  send(ViewFocus{View::Bar, true});
  EXPECT_TRUE(bar_in_use(app()));
  EXPECT_EQ(recorded.dismissed, std::vector<View>{View::Portal});
  // Reported again while it keeps the focus: nothing more to close.
  send(ViewFocus{View::Bar, true});
  // Still one: the dismissal belongs to the change into focus, not to each report of it.
  EXPECT_EQ(recorded.dismissed.size(), 1u);

  // Losing the focus ends the use of the bar, so the next gain counts as a new one and brings the
  // total to two. The portal need not report a focus in between.
  send(ViewFocus{View::Bar, false});
  EXPECT_FALSE(bar_in_use(app()));
  send(ViewFocus{View::Bar, true});
  EXPECT_EQ(recorded.dismissed.size(), 2u);
}

TEST_F(BarUseTest, CancelAndHomeGiveTheKeysBackToThePortal) {
  configure();
  send(ViewFocus{View::Bar, true});
  bar({{"kind", "cancel"}});
  EXPECT_EQ(recorded.focused, std::vector<View>{View::Portal});
  bar({{"kind", "home"}});
  EXPECT_EQ(recorded.focused, (std::vector<View>{View::Portal, View::Portal}));
  // The PIN and the menu keep the keys at the bar.
  clear_recorded();
  // The PIN must come first: an exit while locked is only answered with bar.reset(), which would
  // leave the real request untested.
  unlock();
  bar({{"kind", "exit"}});
  EXPECT_TRUE(recorded.focused.empty());
}

}  // namespace
}  // namespace qv::testing
