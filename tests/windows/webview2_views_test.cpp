// The WebView2 views against the fake WebView2: what the program asks of the environment, the
// controllers and the views, and what its handlers answer to what a page does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cwctype>
#include <variant>

#include "app/local_pages.h"
#include "config/pin.h"
#include "events/handle_event.h"
#include "events/navigation.h"
#include "kiosk/event_queue.h"
#include "kiosk/run_step.h"
#include "platform/windows/kiosk/view_host.h"
#include "config/portal_key.h"
#include "platform/windows/kiosk/webview2.h"
#include "platform/windows/os/wide.h"
#include "support/scratch.h"
#include "windows/fake_webview2.h"

namespace qv {
namespace {

constexpr int bar = 0;
constexpr int portal = 1;
constexpr const wchar_t* portal_address = L"https://school.example";
constexpr const char* once_address =
    "http://qvexam.localhost/setup?once=00112233445566778899aabbccddeeff";

AppState configured() {
  AppState state;
  state.config = Config{"demo", "https://school.example", std::string(32, 'a'),
                        std::string(64, 'b')};
  return state;
}

// The two views made over the fake, as the kiosk makes them at start.
struct Kiosk {
  std::shared_ptr<fake::Environment> fake = fake::make_environment();
  std::shared_ptr<AppState> app;
  std::shared_ptr<win::EventQueue> queue = std::make_shared<win::EventQueue>();
  win::KioskViews views;
  Result<void> made;
  int environments_made = 0;

  explicit Kiosk(AppState state = configured()) : app(std::make_shared<AppState>(std::move(state))) {
    made = win::create_views(views, views_start({1280, 800, 1}, windows_origin), maker(), app,
                             win::EventProxy(queue));
    // The runtime confirms the views' scripts later; the first pages follow.
    fake::deliver_completions();
  }
  ~Kiosk() {
    if (views.close) views.close();
  }

  win::EnvironmentMaker maker() {
    return [this]() -> Result<win::ComPtr<ICoreWebView2Environment>> {
      ++environments_made;
      return win::ComPtr<ICoreWebView2Environment>::share(
          static_cast<ICoreWebView2Environment*>(fake::environment_interface(*fake)));
    };
  }
  fake::ViewRecord& record(int view) { return fake::record(*fake, view); }
  // Runs the window messages, as the kiosk's loop does, until `done`, or for 30 s at most (a
  // bound for a hang, not a measure).
  bool run_messages_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(10);
    }
    return true;
  }
  // One step of the core with its effects carried out by the Windows host, as the loop does.
  void step(const LoopEvent& event) {
    Host host = win::make_host(std::shared_ptr<win::KioskViews>(&views, [](win::KioskViews*) {}));
    LoopControl control;
    apply_step(host, *app, take_step(host, *app, event), control);
  }
  // What the views posted, in the order the loop would take it (the loop is not running, so
  // nothing is stepped).
  std::vector<LoopEvent> events() {
    std::vector<LoopEvent> taken;
    while (auto event = take_event(queue->core.queue)) taken.push_back(std::move(*event));
    return taken;
  }
  // The core's step that opens an address in the view, as far as the views can see it.
  void host_opens(View view, int index, const std::string& address) {
    host_navigation(*app, view) = HostNavigation{address};
    (index == bar ? views.bar : views.portal).operations.open_address(address);
  }
  // The view shows a new document, as after a navigation the host or the page started.
  void show(int view, const std::wstring& address, std::uint64_t id = 1) {
    fake::navigation_starting(*fake, view, address, false, false, id);
    fake::content_loading(*fake, view, address, false, id);
    fake::navigation_completed(*fake, view, true, 0, id);
  }
};

// Each view is navigated only once every script of its documents is confirmed: before that the
// first bar page could lack its bridge (no PIN, no Exit) and the first portal page its guards.
TEST(WebView2Views, AViewIsNavigatedOnlyOnceItsScriptsAreInPlace) {
  auto fake = fake::make_environment();
  auto app = std::make_shared<AppState>(configured());
  auto queue = std::make_shared<win::EventQueue>();
  win::KioskViews views;
  const auto made = win::create_views(
      views, views_start({1280, 800, 1}, windows_origin),
      [&]() -> Result<win::ComPtr<ICoreWebView2Environment>> {
        return win::ComPtr<ICoreWebView2Environment>::share(
            static_cast<ICoreWebView2Environment*>(fake::environment_interface(*fake)));
      },
      app, win::EventProxy(queue));
  ASSERT_TRUE(made) << made.error();
  fake::deliver_completions();
  // Each first page went only after every script of its view was confirmed.
  EXPECT_EQ(fake::record(*fake, bar).navigations, std::vector<std::wstring>{L"http://qvexam.localhost/bar"});
  EXPECT_EQ(fake::record(*fake, bar).confirmed_at_navigation, std::vector<int>{2});
  EXPECT_EQ(fake::record(*fake, portal).navigations,
            std::vector<std::wstring>{L"http://qvexam.localhost/connect"});
  EXPECT_EQ(fake::record(*fake, portal).confirmed_at_navigation, std::vector<int>{5});

  // The first bar page after the views are made again waits the same way.
  fake::process_failed(*fake, bar, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  MSG message;
  for (int i = 0; i < 50 && fake::view_count(*fake) < 4; ++i) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  ASSERT_EQ(fake::view_count(*fake), 4);
  views.bar.operations.open_address("http://qvexam.localhost/bar");
  fake::deliver_completions();
  EXPECT_EQ(fake::record(*fake, 2).navigations, std::vector<std::wstring>{L"http://qvexam.localhost/bar"});
  EXPECT_EQ(fake::record(*fake, 2).confirmed_at_navigation, std::vector<int>{2});

  // A script the runtime could not add: the views are made again, and the one that lacks it is
  // never navigated.
  fake::fail_scripts(*fake, E_FAIL);
  views.portal.operations.restart("https://school.example/");
  const int failed = fake::view_count(*fake) - 1;
  fake::fail_scripts(*fake, S_OK);
  fake::deliver_completions();
  EXPECT_TRUE(fake::record(*fake, failed).navigations.empty());
  for (int i = 0; i < 100 && !fake::record(*fake, failed).closed; ++i) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  EXPECT_TRUE(fake::record(*fake, failed).closed) << "made again";
  views.close();
}

// Without the file chooser interception armed (or a script in place) the kiosk does not start:
// it never shows a page without its guards.
TEST(WebView2Views, TheStartFailsWhenAGuardCannotBeArmed) {
  for (const bool devtools : {true, false}) {
    auto fake = fake::make_environment();
    if (devtools) {
      fake::fail_devtools(*fake, E_FAIL);
    } else {
      fake::fail_scripts(*fake, E_FAIL);
    }
    auto app = std::make_shared<AppState>(configured());
    win::KioskViews views;
    const auto made = win::create_views(
        views, views_start({1280, 800, 1}, windows_origin),
        [&]() -> Result<win::ComPtr<ICoreWebView2Environment>> {
          return win::ComPtr<ICoreWebView2Environment>::share(
              static_cast<ICoreWebView2Environment*>(fake::environment_interface(*fake)));
        },
        app, win::EventProxy(std::make_shared<win::EventQueue>()));
    ASSERT_FALSE(made) << devtools;
    EXPECT_EQ(made.error(), "the views could not be set up: a script or the file chooser "
                            "interception was refused by the runtime");
    for (int view : {bar, portal}) {
      EXPECT_TRUE(fake::record(*fake, view).navigations.empty()) << devtools;
      EXPECT_TRUE(fake::record(*fake, view).closed) << devtools;
    }
  }
}

TEST(WebView2Views, BothViewsAreMadeSetUpAndSentToTheirFirstPages) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  ASSERT_EQ(fake::view_count(*kiosk.fake), 2);
  EXPECT_EQ(kiosk.record(bar).navigations, std::vector<std::wstring>{L"http://qvexam.localhost/bar"});
  EXPECT_EQ(kiosk.record(portal).navigations,
            std::vector<std::wstring>{L"http://qvexam.localhost/connect"});
  for (int view : {bar, portal}) {
    const auto& r = kiosk.record(view);
    EXPECT_TRUE(r.visible);
    EXPECT_FALSE(r.allow_external_drop) << "view " << view;
    // Every frame's requests to the local origin come to the page handler; workers' only in the
    // portal view (the runtime raises a worker's request on every view with such a filter).
    EXPECT_EQ(r.resource_filters,
              std::vector<std::wstring>{view == portal ? L"http://qvexam.localhost/* 0 4294967295"
                                                       : L"http://qvexam.localhost/* 0 1"});
    EXPECT_EQ(r.devtools_calls,
              (std::vector<std::wstring>{
                  L"Page.setInterceptFileChooserDialog {\"enabled\":true}",
                  L"Target.setAutoAttach "
                  L"{\"autoAttach\":true,\"waitForDebuggerOnStart\":true,\"flatten\":true}"}));
    EXPECT_EQ(r.handlers.count("DevTools:Target.attachedToTarget"), 1u) << "view " << view;
    for (const char* event :
         {"NavigationStarting", "FrameNavigationStarting", "ContentLoading", "NavigationCompleted",
          "WebMessageReceived", "NewWindowRequested", "PermissionRequested", "ProcessFailed",
          "WebResourceRequested", "DownloadStarting", "ContextMenuRequested",
          "LaunchingExternalUriScheme", "SaveAsUIShowing", "ScreenCaptureStarting",
          "ScriptDialogOpening", "ZoomFactorChanged"}) {
      EXPECT_EQ(r.handlers.count(event), 1u) << event << " in view " << view;
    }
    // The zoom keys are the portal view's only.
    EXPECT_EQ(r.handlers.count("AcceleratorKeyPressed"), view == portal ? 1u : 0u);
  }
  // The bridge and the guard in both views; the lockdown script, the capture guard and the
  // writing aids guard in the portal view only.
  EXPECT_EQ(kiosk.record(bar).document_scripts.size(), 2u);
  EXPECT_EQ(kiosk.record(portal).document_scripts.size(), 5u);
  EXPECT_NE(kiosk.record(portal).document_scripts[0].find(L"window.ipc"), std::wstring::npos);
  EXPECT_NE(kiosk.record(portal).document_scripts[1].find(L"print"), std::wstring::npos);
}

// A frame of another site, or a worker, is a target of its own that the engine attaches paused:
// a frame runs only once its own file choosers are intercepted and its own frames attach the
// same way; one whose interception fails stays paused; a worker just runs.
TEST(WebView2Views, EveryFrameTargetIsInterceptedBeforeItRuns) {
  const std::wstring intercept = L"Page.setInterceptFileChooserDialog {\"enabled\":true}";
  const std::wstring attach =
      L"Target.setAutoAttach {\"autoAttach\":true,\"waitForDebuggerOnStart\":true,"
      L"\"flatten\":true}";
  const std::wstring run = L"Runtime.runIfWaitingForDebugger {}";
  struct Case {
    const wchar_t* type;
    bool refused;
    std::vector<std::wstring> calls;  // on the target's session, in order
  };
  const std::vector<Case> cases = {
      {L"iframe", false, {intercept, attach, run}},
      {L"iframe", true, {intercept}},
      {L"worker", false, {run}},
  };
  for (const Case& c : cases) {
    Kiosk kiosk;
    ASSERT_TRUE(kiosk.made) << kiosk.made.error();
    if (c.refused) fake::fail_devtools(*kiosk.fake, E_FAIL);
    auto& r = kiosk.record(portal);
    const std::size_t before = r.devtools_calls.size();
    fake::attach_target(*kiosk.fake, portal, L"S1", c.type);
    for (int i = 0; i < 4; ++i) fake::deliver_completions();
    std::vector<std::wstring> calls;
    for (std::size_t i = before; i < r.devtools_calls.size(); ++i) {
      const std::wstring& call = r.devtools_calls[i];
      ASSERT_EQ(call.rfind(L"S1: ", 0), 0u) << win::to_utf8(call);
      calls.push_back(call.substr(4));
    }
    EXPECT_EQ(calls, c.calls) << win::to_utf8(c.type) << (c.refused ? " refused" : "");
  }
}

TEST(WebView2Views, SettingsOfBothViews) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const std::map<std::string, long> expected = {
      {"IsScriptEnabled", 1},
      {"IsWebMessageEnabled", 1},
      // Off in every document: the page's dialogs come to the handler.
      {"AreDefaultScriptDialogsEnabled", 0},
      {"IsStatusBarEnabled", 0},
      {"AreDevToolsEnabled", 0},
      {"AreDefaultContextMenusEnabled", 0},
      {"AreHostObjectsAllowed", 0},
      {"IsZoomControlEnabled", 0},
      {"IsBuiltInErrorPageEnabled", 1},
      {"AreBrowserAcceleratorKeysEnabled", 0},
      {"IsPasswordAutosaveEnabled", 0},
      {"IsGeneralAutofillEnabled", 0},
      {"IsPinchZoomEnabled", 0},
      {"IsSwipeNavigationEnabled", 0},
      {"HiddenPdfToolbarItems", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT |
                                    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE |
                                    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS |
                                    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN |
                                    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS},
  };
  for (int view : {bar, portal}) EXPECT_EQ(kiosk.record(view).settings, expected) << view;
  // Set once, before the first document: nothing changes them when a page shows.
  kiosk.show(portal, L"http://qvexam.localhost/connect");
  EXPECT_EQ(kiosk.record(portal).settings, expected);
}

TEST(WebView2Views, ControllerFailureNamesTheStep) {
  auto fake = fake::make_environment();
  fake::fail_controllers(*fake, E_ACCESSDENIED);
  win::KioskViews views;
  const auto made = win::create_views(
      views, views_start({1280, 800, 1}, windows_origin),
      [&]() -> Result<win::ComPtr<ICoreWebView2Environment>> {
        return win::ComPtr<ICoreWebView2Environment>::share(
            static_cast<ICoreWebView2Environment*>(fake::environment_interface(*fake)));
      },
      std::make_shared<AppState>(), win::EventProxy(std::make_shared<win::EventQueue>()));
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().starts_with("the view could not be created: ")) << made.error();
  EXPECT_TRUE(made.error().ends_with(" (0x80070005)")) << made.error();
}

struct NavigationCase {
  int view;
  const wchar_t* address;
  bool frame;
  bool allowed;
};

TEST(WebView2Views, NavigationsOfPagesInEachView) {
  const NavigationCase cases[] = {
      // The bar view shows its page and nothing else, frames included.
      {bar, L"http://qvexam.localhost/bar", false, true},
      {bar, L"http://qvexam.localhost/connect", false, false},
      {bar, L"https://school.example/", false, false},
      {bar, L"about:blank", false, false},
      {bar, L"https://school.example/", true, false},
      // The portal view's main frame: the portal and the connect page.
      {portal, L"https://school.example/tests/1", false, true},
      {portal, L"http://qvexam.localhost/connect", false, true},
      {portal, L"http://qvexam.localhost/bar", false, false},
      {portal, L"http://qvexam.localhost/setup", false, false},
      {portal, L"https://other.example/", false, false},
      {portal, L"http://127.0.0.1/", false, false},
      {portal, L"about:blank", false, false},
      {portal, L"data:text/html,x", false, false},
      // Its frames may go anywhere but to the local pages it may not open.
      {portal, L"https://video.example/embed", true, true},
      {portal, L"http://qvexam.localhost/setup", true, false},
      {portal, L"http://qvexam.localhost/bar", true, false},
  };
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.show(bar, L"http://qvexam.localhost/bar");
  kiosk.show(portal, L"http://qvexam.localhost/connect");
  std::uint64_t id = 10;
  for (const auto& c : cases) {
    const bool cancelled =
        fake::navigation_starting(*kiosk.fake, c.view, c.address, false, c.frame, ++id);
    EXPECT_EQ(!cancelled, c.allowed) << win::to_utf8(c.address) << " view " << c.view
                                     << (c.frame ? " frame" : "");
  }
}

TEST(WebView2Views, TheSetupPageAtTheOneTimeAddressOnlyWhilePermitted) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.show(portal, L"http://qvexam.localhost/connect");
  const std::wstring once = win::to_utf16(once_address);
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, once, false, false, 5));
  kiosk.app->setup_permission = SetupPermission{once_address};
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, once, false, false, 6));
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, once + L"0", false, false, 7));
}

TEST(WebView2Views, WhileTheHostNavigatesOnlyItsNavigationGoesOn) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.show(portal, L"https://school.example/tests/1");
  kiosk.host_opens(View::Portal, portal, "http://qvexam.localhost/connect");
  EXPECT_EQ(kiosk.record(portal).navigations.back(), L"http://qvexam.localhost/connect");
  // The page being left starts navigations of its own, in its main frame and in a frame.
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/tests/2",
                                        false, false, 20));
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/f", false,
                                        true, 21));
  // Its leave confirmation is answered "leave"; other dialogs are not accepted.
  EXPECT_TRUE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD));
  EXPECT_FALSE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM));
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, L"http://qvexam.localhost/connect",
                                         false, false, 22));
  // Redirects of the host's navigation go on only to addresses the view may show.
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/", true,
                                         false, 22));
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://other.example/", true,
                                        false, 22));
  // The view shows a document: the core ends the host's navigation on the commit the view
  // reports.
  kiosk.events();
  fake::content_loading(*kiosk.fake, portal, L"http://qvexam.localhost/connect", false, 22);
  const auto events = kiosk.events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<ViewCommitted>(events[0]));
  EXPECT_EQ(std::get<ViewCommitted>(events[0]).url, "http://qvexam.localhost/connect");
  host_navigation(*kiosk.app, View::Portal).reset();
  // Nothing rested on a setting put while a document showed (it would reach only the next):
  // every document was made with the settings the view was set up with, dialogs the kiosk's.
  const auto& r = kiosk.record(portal);
  ASSERT_EQ(r.document_settings.size(), 2u);
  for (const auto& made_with : r.document_settings) {
    EXPECT_EQ(made_with, r.settings);
    EXPECT_EQ(made_with.at("AreDefaultScriptDialogsEnabled"), 0);
  }
  EXPECT_FALSE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD));
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/tests/2",
                                         false, false, 23));
}

// What the runtime reports after each cancel, taken through the core: a page's own refused
// navigation leaves the host's navigation under way; the host's own load redirected elsewhere
// shows the elsewhere page.
TEST(WebView2Views, CancelledNavigationsReachTheCoreAsTheRuntimeReportsThem) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const StepEnv env{Clock::now(), std::string(windows_origin), {}};
  const auto step_all = [&] {
    for (const auto& event : kiosk.events()) handle_event(*kiosk.app, event, env);
  };
  kiosk.show(portal, L"https://school.example/tests/1", 60);
  step_all();
  kiosk.host_opens(View::Portal, portal, "http://qvexam.localhost/connect");
  // The page being left goes elsewhere, and to another page of the portal, meanwhile.
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://other.example/", false, false, 61));
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/tests/2", false, false, 62));
  fake::deliver_cancellations(*kiosk.fake);
  step_all();
  EXPECT_TRUE(host_navigating(*kiosk.app, View::Portal)) << "Home goes on";
  EXPECT_FALSE(kiosk.app->elsewhere);

  // The host puts a document back, and the portal redirects that load to another host.
  kiosk.host_opens(View::Portal, portal, "https://school.example/tests/1");
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, L"https://school.example/tests/1", false, false, 63));
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://sso.example/login", true, false, 63));
  fake::deliver_cancellations(*kiosk.fake);
  step_all();
  ASSERT_TRUE(kiosk.app->elsewhere);
  EXPECT_EQ(kiosk.app->elsewhere->host, "sso.example");
  ASSERT_TRUE(host_navigating(*kiosk.app, View::Portal));
  EXPECT_EQ(host_navigation(*kiosk.app, View::Portal)->address, "http://qvexam.localhost/elsewhere");
}

TEST(WebView2Views, CommitsLoadsAndFailuresOfEachView) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.events();
  kiosk.show(portal, L"https://school.example/tests/1#q2", 40);
  auto events = kiosk.events();
  ASSERT_EQ(events.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ViewCommitted>(events[0]));
  EXPECT_EQ(std::get<ViewCommitted>(events[0]).view, View::Portal);
  EXPECT_EQ(std::get<ViewCommitted>(events[0]).url, "https://school.example/tests/1");
  ASSERT_TRUE(std::holds_alternative<PortalLoaded>(events[1]));
  EXPECT_EQ(std::get<PortalLoaded>(events[1]).url, "https://school.example/tests/1#q2");

  struct Case {
    const wchar_t* address;
    const wchar_t* redirect;  // the server's redirect of it, or nullptr
    int status;               // how the engine ends the load
    bool failed_cancelled;    // NavigationFailed's flags
    bool failed_refused;
    bool loaded;              // also a finished load of the portal view
  };
  const auto cancelled = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  const Case cases[] = {
      // Refused by the core: the failure is a refusal, and no load.
      {L"https://other.example/", nullptr, cancelled, false, true, false},
      // Sent elsewhere by the server: refused at the redirect, which the failure names.
      {L"https://school.example/", L"https://sso.example/login", cancelled, false, true, false},
      {L"https://school.example/x", L"about:blank", cancelled, false, true, false},
      // Stopped by the page or by a later load.
      {L"https://school.example/tests/3", nullptr, cancelled, true, false, false},
      // Failed: a finished load of its address, whose error page the engine shows.
      {L"https://school.example/tests/2", nullptr, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED,
       false, false, true},
  };
  std::uint64_t id = 41;
  for (const auto& c : cases) {
    bool cancelled_here = fake::navigation_starting(*kiosk.fake, portal, c.address, false, false, ++id);
    if (c.redirect) {
      cancelled_here = fake::navigation_starting(*kiosk.fake, portal, c.redirect, true, false, id) ||
                       cancelled_here;
    }
    // A navigation the program cancelled completes as the runtime completes it; any other as
    // the case says.
    if (cancelled_here) {
      EXPECT_TRUE(kiosk.events().empty()) << "nothing before its completion";
      fake::deliver_cancellations(*kiosk.fake);
    } else {
      fake::navigation_completed(*kiosk.fake, portal, false, c.status, id);
    }
    events = kiosk.events();
    ASSERT_EQ(events.size(), c.loaded ? 2u : 1u) << win::to_utf8(c.address);
    ASSERT_TRUE(std::holds_alternative<NavigationFailed>(events[0]));
    const auto& failed = std::get<NavigationFailed>(events[0]);
    EXPECT_EQ(failed.view, View::Portal);
    EXPECT_EQ(failed.url, win::to_utf8(c.redirect ? c.redirect : c.address));
    EXPECT_EQ(failed.cancelled, c.failed_cancelled) << win::to_utf8(c.address);
    EXPECT_EQ(failed.refused, c.failed_refused) << win::to_utf8(c.address);
    EXPECT_EQ(failed.redirect, c.redirect != nullptr) << win::to_utf8(c.address);
    if (c.loaded) {
      ASSERT_TRUE(std::holds_alternative<PortalLoaded>(events[1]));
      EXPECT_EQ(std::get<PortalLoaded>(events[1]).url, win::to_utf8(c.address));
    }
  }
  // The engine's error page is no document of the portal.
  fake::content_loading(*kiosk.fake, portal, L"https://school.example/tests/2", true, id);
  EXPECT_TRUE(kiosk.events().empty());
  // The bar view reports its documents too, and no loads.
  kiosk.show(bar, L"http://qvexam.localhost/bar", 50);
  events = kiosk.events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<ViewCommitted>(events[0]));
  EXPECT_EQ(std::get<ViewCommitted>(events[0]).view, View::Bar);
}

struct MessageCase {
  int view;
  const wchar_t* source;
  const wchar_t* json;  // what the page posted, as the engine gives it
  bool counts;
};

TEST(WebView2Views, MessagesCountFromTheTopDocumentAsWholeTexts) {
  const MessageCase cases[] = {
      {portal, L"https://school.example/t", L"\"{\\\"type\\\":\\\"held\\\"}\"", true},
      {bar, L"http://qvexam.localhost/bar", L"\"{\\\"type\\\":\\\"home\\\"}\"", true},
      // A NUL and more after it: the whole text is no JSON object.
      {portal, L"https://school.example/t", L"\"{\\\"type\\\":\\\"held\\\"}\\u0000x\"", false},
      // Not a text: an object posted past the bridge.
      {portal, L"https://school.example/t", L"{\"type\":\"held\"}", false},
      {portal, L"https://school.example/t", L"\"not json\"", false},
      {portal, L"https://school.example/t", L"\"[1]\"", false},
      // 50 MB posted to the engine directly: dropped before it is converted or parsed.
      {portal, L"https://school.example/t", nullptr, false},
  };
  const std::wstring huge = L"\"" + std::wstring(50u << 20, L'x') + L"\"";
  for (const auto& c : cases) {
    Kiosk kiosk;
    ASSERT_TRUE(kiosk.made) << kiosk.made.error();
    kiosk.events();
    fake::web_message(*kiosk.fake, c.view, c.source, c.json ? c.json : huge);
    const auto events = kiosk.events();
    ASSERT_EQ(events.size(), c.counts ? 1u : 0u) << (c.json ? win::to_utf8(c.json) : "50 MB");
    if (!c.counts) continue;
    if (c.view == bar) {
      ASSERT_TRUE(std::holds_alternative<BarMessage>(events[0]));
      EXPECT_EQ(std::get<BarMessage>(events[0]).url, win::to_utf8(c.source));
    } else {
      ASSERT_TRUE(std::holds_alternative<PortalMessage>(events[0]));
      // The sender is the document that posted, as the engine names it.
      EXPECT_EQ(std::get<PortalMessage>(events[0]).url, win::to_utf8(c.source));
    }
  }
}

TEST(WebView2Views, NothingOpensOverTheKioskFromAnyView) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  for (int view : {bar, portal}) {
    EXPECT_TRUE(fake::new_window(*kiosk.fake, view, L"https://school.example/popup")) << view;
    EXPECT_TRUE(fake::download(*kiosk.fake, view)) << view;
    EXPECT_TRUE(fake::external_scheme(*kiosk.fake, view, L"mailto:a@b.example")) << view;
    EXPECT_TRUE(fake::save_as(*kiosk.fake, view)) << view;
    EXPECT_TRUE(fake::screen_capture(*kiosk.fake, view)) << view;
    EXPECT_TRUE(fake::context_menu(*kiosk.fake, view)) << view;
  }
}

// The invigilator at the bar: the bar's focus reaches the core, the portal's page cannot take
// the focus from it, and no sign-in dialog ever asks, from the portal or another host.
TEST(WebView2Views, TheBarKeepsTheKeysWhileTheInvigilatorUsesIt) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  fake::focus_changed(*kiosk.fake, bar, true);
  fake::focus_changed(*kiosk.fake, bar, false);
  const auto events = kiosk.events();
  ASSERT_EQ(events.size(), 2u);
  const auto* got = std::get_if<ViewFocus>(&events[0]);
  const auto* lost = std::get_if<ViewFocus>(&events[1]);
  ASSERT_TRUE(got && lost);
  EXPECT_TRUE(got->view == View::Bar && got->focused);
  EXPECT_TRUE(lost->view == View::Bar && !lost->focused);

  // The portal's page takes the focus (a focus call, the runtime's dialog): back to the bar
  // while the bar is in use, left alone otherwise.
  kiosk.app->bar_focused = true;
  fake::focus_changed(*kiosk.fake, portal, true);
  EXPECT_EQ(kiosk.record(bar).focus_moves, 1);
  kiosk.app->bar_focused = false;
  fake::focus_changed(*kiosk.fake, portal, true);
  EXPECT_EQ(kiosk.record(bar).focus_moves, 1);
  EXPECT_TRUE(kiosk.events().empty()) << "the portal's focus is not the core's";

  // Whatever the page, the frame and the focus.
  for (const bool in_use : {false, true}) {
    kiosk.app->bar_focused = in_use;
    for (int view : {bar, portal}) {
      for (const wchar_t* from : {L"https://school.example/student/tests/1", L"https://other.example/frame"}) {
        EXPECT_TRUE(fake::basic_authentication(*kiosk.fake, view, from)) << from;
      }
    }
  }
  // The leaving page's confirmation lets the host go whoever has the focus; nothing else the
  // page asks is accepted.
  kiosk.app->bar_focused = true;
  kiosk.host_opens(View::Portal, portal, "http://qvexam.localhost/connect");
  EXPECT_TRUE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD));
  EXPECT_FALSE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT));
}

// The kiosk's own window for a page's dialog (the runtime's are off), under Wine: this test
// program's, not another's that runs beside it on the same desktop.
HWND page_dialog_window() {
  HWND found = nullptr;
  for (HWND window = FindWindowExW(nullptr, nullptr, L"QuorvaneExamPageDialog", nullptr);
       window != nullptr && found == nullptr;
       window = FindWindowExW(nullptr, window, L"QuorvaneExamPageDialog", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) found = window;
  }
  return found;
}

TEST(WebView2Views, APagesDialogShowsAsTheKiosksOwnAndClosesWhenTheBarIsTaken) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.show(portal, L"https://school.example/tests/1");

  // A prompt: answered through the deferral with what was typed.
  int dialog = fake::open_script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                        L"https://school.example/tests/1", L"Your name?", L"Ada");
  HWND window = page_dialog_window();
  ASSERT_NE(window, nullptr);
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  EXPECT_EQ(std::wstring(title), L"school.example says");
  EXPECT_FALSE(fake::dialog_outcome(*kiosk.fake, dialog).completed);
  SetWindowTextW(GetDlgItem(window, 101), L"Grace");
  SendMessageW(window, WM_COMMAND, IDOK, 0);
  auto outcome = fake::dialog_outcome(*kiosk.fake, dialog);
  EXPECT_TRUE(outcome.deferred && outcome.completed && outcome.accepted);
  EXPECT_EQ(outcome.result_text, L"Grace");
  EXPECT_EQ(page_dialog_window(), nullptr);

  // A confirmation open when the invigilator takes the bar: the core dismisses it, declined.
  dialog = fake::open_script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM,
                                    L"https://school.example/tests/1", L"Submit?", L"");
  ASSERT_NE(page_dialog_window(), nullptr);
  kiosk.views.portal.operations.dismiss();
  outcome = fake::dialog_outcome(*kiosk.fake, dialog);
  EXPECT_TRUE(outcome.completed);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(page_dialog_window(), nullptr);

  // While the bar is in use no dialog shows at all; the page gets "declined" at once.
  kiosk.app->bar_focused = true;
  dialog = fake::open_script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                    L"https://school.example/tests/1", L"PIN?", L"");
  outcome = fake::dialog_outcome(*kiosk.fake, dialog);
  EXPECT_FALSE(outcome.deferred || outcome.accepted);
  EXPECT_EQ(page_dialog_window(), nullptr);
  kiosk.app->bar_focused = false;

  // The page's own leave confirmation shows; the host's navigation answers it "leave".
  dialog = fake::open_script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD,
                                    L"https://school.example/tests/1", L"", L"");
  ASSERT_NE(page_dialog_window(), nullptr);
  kiosk.host_opens(View::Portal, portal, "http://qvexam.localhost/connect");
  outcome = fake::dialog_outcome(*kiosk.fake, dialog);
  EXPECT_TRUE(outcome.completed && outcome.accepted);
  EXPECT_EQ(page_dialog_window(), nullptr);
}

// A portal view made again takes the keys, unless the invigilator is at the bar; every view
// hears when the kiosk window moves.
TEST(WebView2Views, AViewMadeAgainTakesTheKeysAndEveryViewFollowsTheWindow) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.views.bar.operations.window_moved();
  kiosk.views.portal.operations.window_moved();
  EXPECT_EQ(kiosk.record(bar).parent_moves, 1);
  EXPECT_EQ(kiosk.record(portal).parent_moves, 1);

  kiosk.views.portal.operations.restart("https://school.example/");
  int made = fake::view_count(*kiosk.fake);
  EXPECT_EQ(kiosk.record(made - 1).focus_moves, 1);
  kiosk.app->bar_focused = true;
  kiosk.views.portal.operations.restart("https://school.example/");
  made = fake::view_count(*kiosk.fake);
  EXPECT_EQ(kiosk.record(made - 1).focus_moves, 0) << "the keys stay at the bar";
}

TEST(WebView2Views, PermissionsReadingTheClipboardOnly) {
  struct Case {
    COREWEBVIEW2_PERMISSION_KIND kind;
    COREWEBVIEW2_PERMISSION_STATE answer;
  };
  const Case cases[] = {
      {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, COREWEBVIEW2_PERMISSION_STATE_ALLOW},
      {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, COREWEBVIEW2_PERMISSION_STATE_DENY},
  };
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  for (const auto& c : cases) {
    for (int view : {bar, portal}) {
      EXPECT_EQ(fake::permission(*kiosk.fake, view, c.kind), c.answer) << c.kind;
    }
  }
}

// The school's sign-in host: its pages come from the portal, frame only its own host and get
// nothing; the engine's document decides before the core has taken in the commit.
TEST(WebView2Views, TheProvidersPagesFrameOnlyItsHostAndAreGrantedNothing) {
  AppState state = configured();
  state.config->sign_in = {"https://login.example.net"};
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.app->portal_document = "https://school.example/";
  std::uint64_t id = 100;
  const auto frame_allowed = [&](const wchar_t* address) {
    return !fake::navigation_starting(*kiosk.fake, portal, address, false, true, ++id);
  };
  const auto clipboard = [&] {
    return fake::permission(*kiosk.fake, portal, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ);
  };
  EXPECT_FALSE(fake::navigation_starting(*kiosk.fake, portal, L"https://login.example.net/authorize",
                                         false, false, ++id))
      << "reached from a portal page";
  kiosk.show(portal, L"https://login.example.net/authorize", ++id);
  EXPECT_FALSE(frame_allowed(L"https://help.example.com/frame"));
  EXPECT_TRUE(frame_allowed(L"https://login.example.net/frame"));
  EXPECT_TRUE(frame_allowed(L"about:blank"));
  EXPECT_EQ(clipboard(), COREWEBVIEW2_PERMISSION_STATE_DENY);
  EXPECT_TRUE(fake::navigation_starting(*kiosk.fake, portal, L"https://help.example.com/",
                                        false, false, ++id))
      << "a link out of the provider's page";

  kiosk.show(portal, L"https://school.example/home", ++id);
  EXPECT_TRUE(frame_allowed(L"https://help.example.com/frame"));
  EXPECT_EQ(clipboard(), COREWEBVIEW2_PERMISSION_STATE_ALLOW);
}

TEST(WebView2Views, LocalPagesComeFromThePageHandler) {
  AppState unconfigured;
  Kiosk kiosk(unconfigured);
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  struct Case {
    int view;
    const wchar_t* uri;
    int status;
  };
  const Case cases[] = {
      {bar, L"http://qvexam.localhost/bar", 200},
      {bar, L"http://qvexam.localhost/connect", 404},
      {portal, L"http://qvexam.localhost/connect", 200},
      {portal, L"http://qvexam.localhost/setup", 200},
      {portal, L"http://qvexam.localhost/bar", 404},
      {portal, L"http://qvexam.localhost/nothing", 404},
  };
  for (const auto& c : cases) {
    const auto response = fake::resource_request(*kiosk.fake, c.view, c.uri);
    ASSERT_TRUE(response.answered) << win::to_utf8(c.uri);
    EXPECT_EQ(response.status, c.status) << win::to_utf8(c.uri);
    std::wstring headers = response.headers;
    std::transform(headers.begin(), headers.end(), headers.begin(), ::towlower);
    EXPECT_NE(headers.find(L"content-type: "), std::wstring::npos) << win::to_utf8(c.uri);
    if (c.status == 200) {
      EXPECT_EQ(response.reason, L"OK");
      EXPECT_NE(response.body.find("<html"), std::string::npos) << win::to_utf8(c.uri);
    }
  }
}

// With the school's portal key, every request of the portal view passes the handler: the
// portal's own leave with the request hash of their address, all others without it (the next
// leg of a redirect away from the portal arrives with the header and leaves without it).
TEST(WebView2Views, ThePortalViewSignsItsRequestsToThePortalOnly) {
  const std::string key = "correct-horse-battery-staple-2026";
  const std::wstring name = L"X-Quorvane-Request-Hash";
  AppState state = configured();
  state.config->portal_key = key;
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  EXPECT_EQ(kiosk.record(portal).resource_filters,
            (std::vector<std::wstring>{L"http://qvexam.localhost/* 0 4294967295",
                                       L"* 0 4294967295"}));
  EXPECT_EQ(kiosk.record(bar).resource_filters,
            std::vector<std::wstring>{L"http://qvexam.localhost/* 0 1"});
  struct Case {
    int view;
    std::wstring uri;
    std::map<std::wstring, std::wstring> arriving;
    bool signed_;
  };
  const Case cases[] = {
      {portal, L"https://school.example/", {}, true},
      {portal, L"https://school.example/student/tests/7?id=7&x=%C3%A9#q2", {}, true},
      {portal, L"https://school.example:443/frame", {}, true},
      {portal, L"https://school.example/landed", {{L"x-quorvane-request-hash", L"stale"}}, true},
      {portal, L"https://other.example/signin", {{name, L"stale"}}, false},
      {portal, L"https://other.example/image.png", {}, false},
      {portal, L"http://school.example/", {}, false},
      {portal, L"https://school.example.other.example/", {}, false},
      {bar, L"https://school.example/favicon.ico", {}, false},
  };
  for (const Case& c : cases) {
    const auto response = fake::resource_request(*kiosk.fake, c.view, c.uri, c.arriving);
    const std::string uri = win::to_utf8(c.uri);
    EXPECT_FALSE(response.answered) << uri;  // the request goes to the network
    std::vector<std::wstring> hashes;
    for (const auto& [header, value] : response.request_headers) {
      if (_wcsicmp(header.c_str(), name.c_str()) == 0) hashes.push_back(value);
    }
    if (c.signed_) {
      EXPECT_EQ(hashes, std::vector<std::wstring>{win::to_utf16(*request_hash(key, uri))}) << uri;
    } else {
      EXPECT_TRUE(hashes.empty()) << uri;
    }
  }
  // The local pages are still the page handler's.
  EXPECT_TRUE(fake::resource_request(*kiosk.fake, portal, L"http://qvexam.localhost/connect").answered);
}

TEST(WebView2Views, WithoutAPortalKeyNothingIsAdded) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const auto response = fake::resource_request(*kiosk.fake, portal, L"https://school.example/");
  EXPECT_FALSE(response.answered);
  EXPECT_TRUE(response.request_headers.empty());
}

TEST(WebView2Views, ProcessFailures) {
  struct Case {
    int view;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    std::vector<View> crashed;
    std::vector<View> unresponsive;
  };
  const Case cases[] = {
      {portal, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, {View::Portal}, {}},
      {bar, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, {View::Bar}, {}},
      {portal, COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, {}, {}},
      {portal, COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, {}, {}},
      {portal, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, {}, {View::Portal}},
      {bar, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, {}, {View::Bar}},
      // The browser process takes both views: both are made again, each reported crashed.
      {portal, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, {View::Bar, View::Portal},
       {}},
  };
  for (const auto& c : cases) {
    Kiosk kiosk;
    ASSERT_TRUE(kiosk.made) << kiosk.made.error();
    kiosk.events();
    fake::process_failed(*kiosk.fake, c.view, c.kind);
    if (c.kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      // Nothing is made inside the runtime's callback: the main loop makes the views again.
      EXPECT_EQ(kiosk.environments_made, 1);
      EXPECT_EQ(fake::view_count(*kiosk.fake), 2);
      ASSERT_TRUE(kiosk.run_messages_until([&] { return fake::view_count(*kiosk.fake) == 4; }));
    }
    std::vector<View> crashed;
    std::vector<View> unresponsive;
    for (const auto& event : kiosk.events()) {
      if (const auto* crash = std::get_if<ViewCrashed>(&event)) crashed.push_back(crash->view);
      if (const auto* hang = std::get_if<ViewUnresponsive>(&event)) {
        unresponsive.push_back(hang->view);
      }
    }
    EXPECT_EQ(crashed, c.crashed) << c.kind;
    EXPECT_EQ(unresponsive, c.unresponsive) << c.kind;
    if (c.kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      EXPECT_EQ(kiosk.environments_made, 2);
      ASSERT_EQ(fake::view_count(*kiosk.fake), 4);
      EXPECT_TRUE(kiosk.record(bar).closed);
      EXPECT_TRUE(kiosk.record(portal).closed);
      EXPECT_FALSE(kiosk.record(2).closed);
      // The new views are set up as the first ones were; the core opens their pages.
      EXPECT_EQ(kiosk.record(3).document_scripts.size(), 5u);
      EXPECT_TRUE(kiosk.record(3).navigations.empty());
    }
  }
}

// The browser process ends while the runtime cannot make views (an update under way): each try
// starts from a new environment after a rest, until both views stand; the bar is never left
// without a view for good.
TEST(WebView2Views, ViewsThatCannotBeMadeAgainAreTriedAgainUntilTheyStand) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.events();
  fake::fail_controllers(*kiosk.fake, E_FAIL);
  fake::process_failed(*kiosk.fake, bar, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ASSERT_TRUE(kiosk.run_messages_until([&] { return kiosk.environments_made == 3; }))
      << "two tries, each from a new environment";
  EXPECT_TRUE(kiosk.events().empty()) << "no page is opened in a view that is not there";
  fake::fail_controllers(*kiosk.fake, S_OK);
  std::vector<View> crashed;
  ASSERT_TRUE(kiosk.run_messages_until([&] {
    for (const auto& event : kiosk.events()) {
      if (const auto* crash = std::get_if<ViewCrashed>(&event)) crashed.push_back(crash->view);
    }
    return crashed.size() == 2;
  }));
  EXPECT_EQ(crashed, (std::vector<View>{View::Bar, View::Portal}));
  EXPECT_EQ(kiosk.environments_made, 4);
  const int made = fake::view_count(*kiosk.fake);
  EXPECT_FALSE(kiosk.record(made - 1).closed);
  EXPECT_FALSE(kiosk.record(made - 2).closed);
}

TEST(WebView2Views, RestartingAViewEndsItsControllerAndOpensTheAddressInANewOne) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.show(portal, L"https://school.example/spin");
  // The core's RestartView, through the Host.
  win::make_host(std::shared_ptr<win::KioskViews>(&kiosk.views, [](win::KioskViews*) {}))
      .restart_view(View::Portal, "http://qvexam.localhost/connect");
  ASSERT_EQ(fake::view_count(*kiosk.fake), 3);
  EXPECT_TRUE(kiosk.record(2).navigations.empty()) << "not before its scripts are in place";
  fake::deliver_completions();
  EXPECT_TRUE(kiosk.record(portal).closed);
  EXPECT_FALSE(kiosk.record(bar).closed);
  EXPECT_EQ(kiosk.record(2).navigations,
            std::vector<std::wstring>{L"http://qvexam.localhost/connect"});
  EXPECT_EQ(kiosk.record(2).document_scripts.size(), 5u);
  // The view's operations reach the new controller.
  kiosk.views.portal.operations.run_script("1");
  EXPECT_EQ(kiosk.record(2).executed, std::vector<std::wstring>{L"1"});
}

TEST(WebView2Views, OperationsOfTheHost) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  kiosk.views.bar.operations.run_script("render({})");
  EXPECT_EQ(kiosk.record(bar).executed, std::vector<std::wstring>{L"render({})"});
  kiosk.views.portal.operations.fill(640, 480);
  EXPECT_EQ(kiosk.record(portal).bounds.right, 640);
  EXPECT_EQ(kiosk.record(portal).bounds.bottom, 480);
  kiosk.views.portal.operations.focus();
  EXPECT_EQ(kiosk.record(portal).focus_moves, 1);
  kiosk.views.close();
  kiosk.views.close = nullptr;
  EXPECT_TRUE(kiosk.record(bar).closed);
  EXPECT_TRUE(kiosk.record(portal).closed);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The access arrangements on the portal view: its zoom factor and the script that keeps their
// style sheet over every document; the bar view never zooms. A view made again keeps them.
TEST(WebView2Access, ThePortalViewTakesTheZoomAndTheStyleSheetAndKeepsThem) {
  Kiosk kiosk;
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const std::size_t scripts = kiosk.record(portal).document_scripts.size();
  kiosk.views.portal.operations.set_zoom(200);
  kiosk.views.portal.operations.set_style("", "html::after { background: #fff5cc !important }");
  EXPECT_EQ(kiosk.record(portal).zoom, 2.0);
  EXPECT_EQ(kiosk.record(bar).zoom, 1.0);
  ASSERT_EQ(kiosk.record(portal).document_scripts.size(), scripts + 1);
  const std::wstring& added = kiosk.record(portal).document_scripts.back();
  EXPECT_NE(added.find(L"\"html::after { background: #fff5cc !important }\""), std::wstring::npos)
      << "the sheet's text goes in as a value";
  EXPECT_NE(added.find(L"adoptedStyleSheets"), std::wstring::npos);
  EXPECT_EQ(kiosk.record(portal).executed.back(), added) << "and into the document shown";
  fake::deliver_completions();

  // A new sheet replaces the old one, in new documents and in the one shown.
  kiosk.views.portal.operations.set_style("html { color: red }", "");
  EXPECT_EQ(kiosk.record(portal).removed_scripts, std::vector<std::wstring>{fake::script_id(scripts)});
  ASSERT_GE(kiosk.record(portal).executed.size(), 2u);
  const auto& executed = kiosk.record(portal).executed;
  EXPECT_NE(executed[executed.size() - 2].find(L"dispatchEvent"), std::wstring::npos);
  fake::deliver_completions();

  // The browser process ends: the views made again have the zoom and the sheet.
  fake::process_failed(*kiosk.fake, portal, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ASSERT_TRUE(kiosk.run_messages_until([&] { return fake::view_count(*kiosk.fake) == 4; }));
  EXPECT_EQ(kiosk.record(3).zoom, 2.0);
  EXPECT_EQ(kiosk.record(2).zoom, 1.0);
  ASSERT_EQ(kiosk.record(3).document_scripts.size(), scripts + 1);
  EXPECT_NE(kiosk.record(3).document_scripts.back().find(L"color: red"), std::wstring::npos);

  // Taken back: nothing more is added.
  fake::deliver_completions();
  kiosk.views.portal.operations.set_style("", "");
  EXPECT_EQ(kiosk.record(3).document_scripts.size(), scripts + 1);
  EXPECT_EQ(kiosk.record(3).removed_scripts, std::vector<std::wstring>{fake::script_id(scripts)});
}

// With no zoom granted the zoom keys are the page's: not handled, no step, no zoom.
TEST(WebView2Access, TheZoomKeysReachThePageWhileNoZoomIsGranted) {
  AppState state = configured();
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  constexpr int down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  for (const UINT key : {UINT{VK_OEM_PLUS}, UINT{VK_ADD}, UINT{VK_OEM_MINUS}, UINT{'0'}}) {
    EXPECT_FALSE(fake::accelerator_key(*kiosk.fake, portal, down, key, true, false, false)) << key;
  }
  EXPECT_TRUE(kiosk.events().empty());
  EXPECT_DOUBLE_EQ(kiosk.record(portal).zoom, 1.0);
}

// The zoom keys of the portal view through the runtime's key event, the core's step and the
// Windows host: each press steps the zoom once (a held key's repeats, its release and Alt with
// it do not) and goes no further; the bar view never zooms; a zoom factor the kiosk did not put
// is undone.
TEST(WebView2Access, TheZoomKeysStepThePortalsZoomOncePerPress) {
  AppState state = configured();
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  state.state.access.zoom_granted = 200;
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  constexpr int down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  constexpr int up = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  constexpr int system_down = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  struct Case {
    const char* what;
    int view;
    int kind;
    UINT key;
    bool control;
    bool alt;
    bool repeat;
    bool handled;
    double zoom;  // the portal view's afterwards
  };
  const Case cases[] = {
      {"Ctrl and '+' (the '=' key)", portal, down, VK_OEM_PLUS, true, false, false, true, 1.10},
      {"its repeat while held", portal, down, VK_OEM_PLUS, true, false, true, true, 1.10},
      {"its release", portal, up, VK_OEM_PLUS, true, false, false, false, 1.10},
      {"Ctrl and the keypad's +", portal, down, VK_ADD, true, false, false, true, 1.25},
      {"Ctrl+Alt (AltGr) and '+'", portal, down, VK_OEM_PLUS, true, true, false, false, 1.25},
      {"the same as a system key", portal, system_down, VK_OEM_PLUS, true, true, false, false, 1.25},
      {"'+' without Ctrl", portal, down, VK_OEM_PLUS, false, false, false, false, 1.25},
      {"Ctrl and '-'", portal, down, VK_OEM_MINUS, true, false, false, true, 1.10},
      {"Ctrl and the keypad's -", portal, down, VK_SUBTRACT, true, false, false, true, 1.00},
      {"at the lowest already", portal, down, VK_SUBTRACT, true, false, false, true, 1.00},
      {"Ctrl and 0: the zoom granted", portal, down, '0', true, false, false, true, 2.00},
      {"Ctrl and the keypad's 0", portal, down, VK_NUMPAD0, true, false, false, true, 2.00},
      {"Ctrl and '-' again", portal, down, VK_OEM_MINUS, true, false, false, true, 1.75},
      {"Ctrl and another key", portal, down, 'P', true, false, false, false, 1.75},
      {"Ctrl and '+' in the bar view", bar, down, VK_OEM_PLUS, true, false, false, false, 1.75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fake::accelerator_key(*kiosk.fake, c.view, c.kind, c.key, c.control, c.alt,
                                    c.repeat),
              c.handled)
        << c.what;
    for (const auto& event : kiosk.events()) kiosk.step(event);
    EXPECT_DOUBLE_EQ(kiosk.record(portal).zoom, c.zoom) << c.what;
    EXPECT_EQ(kiosk.record(bar).zoom, 1.0) << c.what;
  }
  EXPECT_EQ(kiosk.app->state.access.zoom, 175);

  // A zoom factor the kiosk did not put, in either view, is undone at once.
  fake::zoom_changed(*kiosk.fake, portal, 3.0);
  EXPECT_DOUBLE_EQ(kiosk.record(portal).zoom, 1.75);
  fake::zoom_changed(*kiosk.fake, bar, 1.5);
  EXPECT_EQ(kiosk.record(bar).zoom, 1.0);
  EXPECT_TRUE(kiosk.events().empty());
}

// The kiosk's own script world of the portal's top document, through the core's effect and the
// Windows host: the top frame, its isolated world under the kiosk's name, the script evaluated
// there, each call after the answer of the one before and each script after the one before.
// A step that fails ends the script; it never runs in the page's world (ExecuteScript).
TEST(WebView2Access, ScriptsOfTheKiosksOwnWorldRunThroughTheDevToolsProtocol) {
  const std::wstring tree =
      LR"({"frameTree":{"frame":{"id":"F7","loaderId":"L1","url":"https://school.example/t"}}})";
  const std::wstring world = LR"({"executionContextId":12})";
  const std::wstring evaluated = LR"({"result":{"type":"undefined"}})";
  struct Case {
    const char* what;
    HRESULT tree_result;
    std::wstring tree_answer;
    HRESULT world_result;
    std::wstring world_answer;
    std::size_t calls;  // made for each script
    bool evaluated;
  };
  const Case cases[] = {
      {"every step answered", S_OK, tree, S_OK, world, 3, true},
      {"no frame tree", E_FAIL, LR"({"code":-32000,"message":"x"})", S_OK, world, 1, false},
      {"a tree without the top frame's id", S_OK, LR"({"frameTree":{}})", S_OK, world, 1, false},
      {"no world", S_OK, tree, E_FAIL, LR"({"code":-32000,"message":"x"})", 2, false},
      {"a world without a context", S_OK, tree, S_OK, LR"({})", 2, false},
  };
  for (const Case& c : cases) {
    Kiosk kiosk;
    ASSERT_TRUE(kiosk.made) << kiosk.made.error();
    fake::answer_devtools(*kiosk.fake, L"Page.getFrameTree", c.tree_result, c.tree_answer);
    fake::answer_devtools(*kiosk.fake, L"Page.createIsolatedWorld", c.world_result,
                          c.world_answer);
    fake::answer_devtools(*kiosk.fake, L"Runtime.evaluate", S_OK, evaluated);
    const auto& calls = kiosk.record(portal).devtools_calls;
    const std::size_t before = calls.size();
    const std::size_t executed = kiosk.record(portal).executed.size();
    Host host = win::make_host(std::shared_ptr<win::KioskViews>(&kiosk.views, [](win::KioskViews*) {}));
    LoopControl control;
    Step step;
    step.effects = {RunScript{View::Portal, "speak(1)", true},
                    RunScript{View::Portal, "speak(2)", true}};
    apply_step(host, *kiosk.app, step, control);
    ASSERT_EQ(calls.size(), before + 1) << c.what << ": the next call waits for the answer";
    EXPECT_EQ(calls[before], L"Page.getFrameTree {}") << c.what;
    fake::deliver_completions();
    ASSERT_EQ(calls.size(), before + 2 * c.calls) << c.what;
    for (std::size_t script = 0; script < 2 && c.calls == 3; ++script) {
      const std::size_t at = before + 3 * script;
      const auto parameters = [&](std::size_t i, const std::wstring& method) {
        const std::wstring& made = calls[at + i];
        EXPECT_EQ(made.substr(0, made.find(L' ')), method) << c.what;
        return nlohmann::json::parse(win::to_utf8(made.substr(made.find(L' ') + 1)));
      };
      EXPECT_EQ(parameters(1, L"Page.createIsolatedWorld"),
                nlohmann::json({{"frameId", "F7"},
                                {"worldName", "qvexam-own"},
                                {"grantUniveralAccess", false}}))
          << c.what;
      const auto evaluate = parameters(2, L"Runtime.evaluate");
      EXPECT_EQ(evaluate["expression"], script == 0 ? "speak(1)" : "speak(2)") << c.what;
      EXPECT_EQ(evaluate["contextId"], 12) << c.what;
      EXPECT_EQ(evaluate["userGesture"], true) << c.what;
    }
    EXPECT_EQ(kiosk.record(portal).executed.size(), executed) << c.what << ": never the page's world";
  }
}

// Through the core's step and the Windows host: the bar's grant counts only after the PIN.
TEST(WebView2Access, NothingIsGrantedWithoutThePin) {
  AppState state = configured();
  state.config->pin_hash = pin_digest(state.config->pin_salt, "2468");
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const std::string bar_page = std::string(windows_origin) + "/bar";
  const auto send = [&](nlohmann::json message) {
    kiosk.step(BarMessage{bar_page, std::move(message)});
  };
  const nlohmann::json zoom = {{"kind", "access"}, {"set", "zoom"}, {"value", 200}};
  const nlohmann::json overlay = {{"kind", "access"}, {"set", "overlay"}, {"value", "cream"}};
  const std::size_t scripts = kiosk.record(portal).document_scripts.size();
  send(zoom);
  send(overlay);
  send({{"kind", "pin"}, {"pin", "1111"}});
  send(zoom);
  EXPECT_EQ(kiosk.record(portal).zoom, 1.0);
  EXPECT_EQ(kiosk.record(portal).document_scripts.size(), scripts);
  EXPECT_EQ(kiosk.app->state.access, Access{});

  send({{"kind", "pin"}, {"pin", "2468"}});
  send(zoom);
  send(overlay);
  EXPECT_EQ(kiosk.record(portal).zoom, 2.0);
  EXPECT_EQ(kiosk.record(bar).zoom, 1.0);
  EXPECT_EQ(kiosk.record(portal).document_scripts.size(), scripts + 1);
}

// The writing aids through the core's step and the Windows host: every document of the portal
// view (frames too: a document script runs in each) is made with the guard that turns spelling
// marks, autocorrection and suggestions off, whatever the page sets, until the invigilator
// grants the spell checker; documents made after the grant come without it (the runtime's own
// checker), and after it is taken back with it again, the one shown at once. A page's message
// grants nothing; the bar's documents never have the guard; the settings stay as they are; a
// view made again keeps the grant.
TEST(WebView2Access, TheSpellCheckerIsHeldOffInEveryPortalDocumentUntilGranted) {
  AppState state = configured();
  state.config->pin_hash = pin_digest(state.config->pin_salt, "2468");
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const std::string bar_page = std::string(windows_origin) + "/bar";
  const nlohmann::json on = {{"kind", "access"}, {"set", "spell_check"}, {"value", true}};
  const nlohmann::json off = {{"kind", "access"}, {"set", "spell_check"}, {"value", false}};
  const auto is_guard = [](const std::wstring& script) {
    return script.find(L"writingsuggestions") != std::wstring::npos &&
           script.find(L"attachShadow") != std::wstring::npos;
  };
  // How many guards the view's latest document was made with.
  const auto guards = [&](int view) {
    const auto& made = kiosk.record(view).document_scripts_made_with;
    EXPECT_FALSE(made.empty());
    return made.empty() ? -1 : std::count_if(made.back().begin(), made.back().end(), is_guard);
  };
  std::uint64_t navigation = 1;
  const auto next_document = [&](int view) {
    kiosk.show(view, view == portal ? L"https://school.example/essay"
                                    : L"http://qvexam.localhost/bar", ++navigation);
  };

  next_document(portal);
  next_document(bar);
  EXPECT_EQ(guards(portal), 1);
  EXPECT_EQ(guards(bar), 0);
  const auto settings = kiosk.record(portal).document_settings.back();

  // A portal page asks, and the bar while locked: nothing changes.
  kiosk.step(PortalMessage{"https://school.example/essay", on});
  kiosk.step(BarMessage{bar_page, on});
  next_document(portal);
  EXPECT_EQ(guards(portal), 1);
  EXPECT_FALSE(kiosk.app->state.access.spell_check);

  kiosk.step(BarMessage{bar_page, {{"kind", "pin"}, {"pin", "2468"}}});
  kiosk.step(BarMessage{bar_page, on});
  EXPECT_TRUE(kiosk.app->state.access.spell_check);
  next_document(portal);
  EXPECT_EQ(guards(portal), 0) << "granted: the runtime's own checker";
  EXPECT_EQ(kiosk.record(portal).document_settings.back(), settings);

  const std::size_t executed = kiosk.record(portal).executed.size();
  kiosk.step(BarMessage{bar_page, off});
  ASSERT_EQ(kiosk.record(portal).executed.size(), executed + 1);
  EXPECT_TRUE(is_guard(kiosk.record(portal).executed.back())) << "and in the document shown";
  fake::deliver_completions();
  next_document(portal);
  EXPECT_EQ(guards(portal), 1);

  // Granted again before the runtime confirms a guard: the guard goes once it is confirmed.
  kiosk.step(BarMessage{bar_page, on});
  kiosk.step(BarMessage{bar_page, off});
  kiosk.step(BarMessage{bar_page, on});
  fake::deliver_completions();
  next_document(portal);
  EXPECT_EQ(guards(portal), 0);

  // The browser process ends while granted: the portal view made again comes without it.
  fake::process_failed(*kiosk.fake, portal, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ASSERT_TRUE(kiosk.run_messages_until([&] { return fake::view_count(*kiosk.fake) == 4; }));
  fake::deliver_completions();
  kiosk.show(3, L"https://school.example/essay", ++navigation);
  EXPECT_EQ(guards(3), 0);
  kiosk.step(BarMessage{bar_page, off});
  fake::deliver_completions();
  kiosk.show(3, L"https://school.example/essay", ++navigation);
  EXPECT_EQ(guards(3), 1);
}

// The microphone and the camera through the core's step and the Windows host: a request waits,
// held with its deferral, for the bar's answer; the runtime's own prompt never shows; an
// answer holds for the sitting; another site or the bar view is refused at once; a request
// still waiting when the portal view shows another document is refused.
TEST(WebView2Media, CaptureDevicesWaitForTheBarsAnswerWithTheirDeferral) {
  AppState state = configured();
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const auto step = [&](const LoopEvent& event) { kiosk.step(event); };
  const auto step_all = [&] {
    for (const auto& event : kiosk.events()) step(event);
  };
  const auto answer = [&](const char* device, bool allow) {
    step(BarMessage{std::string(windows_origin) + "/bar",
                    {{"kind", "media_answer"}, {"device", device}, {"allow", allow}}});
  };
  const auto outcome = [&](int request) { return fake::permission_outcome(*kiosk.fake, request); };
  constexpr int allowed = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  constexpr int denied = COREWEBVIEW2_PERMISSION_STATE_DENY;
  kiosk.show(portal, L"https://school.example/tests/1", 5);
  step_all();

  const int first = fake::request_permission(*kiosk.fake, portal,
                                             COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
                                             L"https://school.example");
  step_all();
  EXPECT_TRUE(outcome(first).deferred);
  EXPECT_FALSE(outcome(first).completed) << "waits for the bar";
  ASSERT_EQ(kiosk.app->media.asking, Device::Microphone);
  answer("microphone", true);
  EXPECT_TRUE(outcome(first).completed);
  EXPECT_EQ(outcome(first).state, allowed);

  struct Case {
    const char* what;
    int view;
    int kind;
    const wchar_t* uri;
    int state;
  };
  const Case cases[] = {
      {"the microphone again, allowed for the sitting", portal,
       COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, L"https://school.example", allowed},
      {"a frame of another site", portal, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
       L"https://other.example", denied},
      {"the bar view", bar, COREWEBVIEW2_PERMISSION_KIND_CAMERA, L"http://qvexam.localhost", denied},
      {"geolocation, never asked", portal, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
       L"https://school.example", denied},
  };
  for (const Case& c : cases) {
    const int request = fake::request_permission(*kiosk.fake, c.view, c.kind, c.uri);
    step_all();
    const auto o = outcome(request);
    EXPECT_EQ(o.state, c.state) << c.what;
    EXPECT_EQ(o.deferred, o.completed) << c.what << ": answered at once";
    EXPECT_FALSE(kiosk.app->media.asking.has_value()) << c.what << ": no prompt";
  }

  // The camera waits; the page goes, and the request with it.
  const int camera = fake::request_permission(*kiosk.fake, portal,
                                              COREWEBVIEW2_PERMISSION_KIND_CAMERA,
                                              L"https://school.example");
  step_all();
  ASSERT_EQ(kiosk.app->media.asking, Device::Camera);
  EXPECT_FALSE(outcome(camera).completed);
  kiosk.show(portal, L"https://school.example/tests/2", 6);
  step_all();
  EXPECT_TRUE(outcome(camera).completed);
  EXPECT_EQ(outcome(camera).state, denied);
  EXPECT_FALSE(kiosk.app->media.asking.has_value());

  // The bar's volume, open to anyone, reaches the portal view alone: the engine's mute, and the
  // level on the page's media elements.
  const std::size_t executed = kiosk.record(portal).executed.size();
  step(BarMessage{std::string(windows_origin) + "/bar", {{"kind", "volume"}, {"step", "down"}}});
  ASSERT_GT(kiosk.record(portal).executed.size(), executed);
  EXPECT_NE(kiosk.record(portal).executed.back().find(L"var level = 0.90;"), std::wstring::npos);
  step(BarMessage{std::string(windows_origin) + "/bar", {{"kind", "volume"}, {"step", "mute"}}});
  EXPECT_TRUE(kiosk.record(portal).muted);
  EXPECT_FALSE(kiosk.record(bar).muted);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The JSON form of a text the page posts.
std::wstring posted(const std::string& text) { return win::to_utf16(nlohmann::json(text).dump()); }

std::string capture_report(int microphone, int camera) {
  return R"({"kind":"capture","microphone":)" + std::to_string(microphone) + R"(,"camera":)" +
         std::to_string(camera) + "}";
}

// The capture guard in the portal's documents reports what they capture, through the top
// document's message with the engine's sender, into the core as the Linux shell reports it; the
// core's stop reaches the guard's stop event, and a withdrawn device the document shown was
// given ends with the document (loaded again). No answer is kept in the runtime's profile.
TEST(WebView2Media, TheCaptureGuardReportsCapturesAndAWithdrawnDeviceStops) {
  AppState state = configured();
  state.config->pin_hash = pin_digest(state.config->pin_salt, "2468");
  test::ScratchFolder scratch;
  state.user_dir = scratch.str();
  Kiosk kiosk(std::move(state));
  ASSERT_TRUE(kiosk.made) << kiosk.made.error();
  const auto step_all = [&] {
    for (const auto& event : kiosk.events()) kiosk.step(event);
  };
  const auto bar_says = [&](nlohmann::json message) {
    kiosk.step(BarMessage{std::string(windows_origin) + "/bar", std::move(message)});
    step_all();
  };
  const auto guard_of = [&](int view) {
    for (const std::wstring& script : kiosk.record(view).document_scripts) {
      if (script.find(L"getUserMediaWatched") != std::wstring::npos) return script;
    }
    return std::wstring();
  };
  const std::wstring guard = guard_of(portal);
  ASSERT_FALSE(guard.empty()) << "the portal's documents have the guard";
  EXPECT_TRUE(guard_of(bar).empty()) << "the bar's do not";
  const auto stop_at = guard.find(L"const stopName = \"qv-");
  ASSERT_NE(stop_at, std::wstring::npos) << "its stop event's name goes in as a value";
  const std::wstring stop_name = guard.substr(stop_at + 18, 35);
  const std::wstring page = L"https://school.example/tests/1";
  kiosk.show(portal, page, 5);
  step_all();

  // The microphone, allowed by the bar; nothing of the answer stays in the profile.
  const int request = fake::request_permission(*kiosk.fake, portal,
                                               COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
                                               L"https://school.example");
  step_all();
  bar_says({{"kind", "media_answer"}, {"device", "microphone"}, {"allow", true}});
  EXPECT_EQ(fake::permission_outcome(*kiosk.fake, request).state,
            COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  EXPECT_FALSE(fake::permission_outcome(*kiosk.fake, request).saves_in_profile);
  const int other = fake::request_permission(*kiosk.fake, portal,
                                             COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, page);
  EXPECT_FALSE(fake::permission_outcome(*kiosk.fake, other).saves_in_profile);

  struct Case {
    const char* what;
    int view;
    const wchar_t* sender;
    std::string text;
    bool microphone;  // live afterwards, as the core has it
    bool camera;
  };
  const Case cases[] = {
      {"the portal's page records", portal, page.c_str(), capture_report(1, 0), true, false},
      {"the same again", portal, page.c_str(), capture_report(1, 0), true, false},
      {"a local page's report", portal, L"http://qvexam.localhost/connect", capture_report(0, 0),
       true, false},
      {"another site's report", portal, L"https://other.example/", capture_report(0, 0), true,
       false},
      {"a count that is no flag", portal, page.c_str(), capture_report(0, 2), true, false},
      {"another member", portal, page.c_str(),
       R"({"kind":"capture","microphone":0,"camera":0,"x":1})", true, false},
      {"the bar's page", bar, L"http://qvexam.localhost/bar", capture_report(0, 0), true, false},
  };
  for (const Case& c : cases) {
    fake::web_message(*kiosk.fake, c.view, c.sender, posted(c.text));
    step_all();
    EXPECT_EQ(kiosk.app->media.microphone_live, c.microphone) << c.what;
    EXPECT_EQ(kiosk.app->media.camera_live, c.camera) << c.what;
  }

  // The invigilator withdraws the microphone: the guard's stop event, and the document given it
  // goes (loaded again); its end reaches the core.
  const auto executed = [&](const std::wstring& part) {
    const auto& all = kiosk.record(portal).executed;
    return std::any_of(all.begin(), all.end(), [&](const std::wstring& script) {
      return script.find(part) != std::wstring::npos;
    });
  };
  bar_says({{"kind", "pin"}, {"pin", "2468"}});
  bar_says({{"kind", "consent"}, {"device", "microphone"}, {"allow", false}});
  EXPECT_TRUE(executed(L"new Event(\"" + stop_name + L"-audio\")"));
  EXPECT_EQ(kiosk.record(portal).reloads, 1);
  EXPECT_TRUE(fake::script_dialog(*kiosk.fake, portal, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD))
      << "the page's leave confirmation does not hold the load back";
  kiosk.show(portal, page, 6);
  step_all();
  EXPECT_FALSE(kiosk.app->media.microphone_live);
  EXPECT_FALSE(kiosk.app->media.camera_live);

  // The camera, never allowed, reported capturing: stopped at once, the guard's stop event and
  // the document (which has the device, however it came by it).
  fake::web_message(*kiosk.fake, portal, page, posted(capture_report(0, 1)));
  step_all();
  EXPECT_TRUE(executed(L"new Event(\"" + stop_name + L"-video\")"));
  EXPECT_EQ(kiosk.record(portal).reloads, 2);
  kiosk.show(portal, page, 7);
  step_all();
  EXPECT_FALSE(kiosk.app->media.camera_live);

  // A flood of reports passes the page's budget only in part (all of them within the budget
  // would take more than 40 s of its refills).
  for (int i = 0; i < 1000; ++i) {
    fake::web_message(*kiosk.fake, portal, page, posted(capture_report(i % 2, 0)));
  }
  int changes = 0;
  for (const auto& event : kiosk.events()) changes += std::holds_alternative<CaptureChanged>(event);
  EXPECT_LT(changes, 1000);
}

}  // namespace
}  // namespace qv
