#pragma once
// Where each view may go, and the kiosk's own navigations.
//
// The kiosk opens addresses in its views itself (Home, the connect page after a crash, the
// setup page for a change of school, a document put back after one the view may not show).
// Such a navigation is the host's: from the step that opens the address until the view shows a
// new document, the load fails or the web process ends, the page being left starts nothing of
// its own, its dialogs are answered for leaving, and a web process that hangs meanwhile is
// ended so that the navigation goes on. The step starts it (StepContext::open_address) and
// ends it here, when the view reports what became of it; the shells only ask.
#include <string_view>

#include "app/app_state.h"
#include "events/step_context.h"

namespace qv {

// Which frame a navigation is for, where the engine can tell.
enum class Frame { Main, Sub, Unknown };

struct NavigationRequest {
  std::string_view address;
  bool redirect = false;  // a server redirect of a navigation under way
  Frame frame = Frame::Main;
  // The document the view's main frame shows as the engine has it at this moment, where the
  // shell can tell (empty otherwise). It only narrows what a frame may load: the core's own
  // record of the document follows the engine's a step later.
  std::string_view top{};
};

// Whether the view may show a document at `address`: the bar view "{origin}/bar" only; the
// portal view the connect page, the setup page while it is permitted, the elsewhere page while
// a trip is sent elsewhere (events/refusals.h), addresses within the configured portal, and
// the pages of the school's sign-in hosts on the way from the portal: while the view shows a
// page of the portal, of a sign-in host, or the connect page on its way to the portal.
bool may_show(const AppState& app, std::string_view origin, View view, std::string_view address);

// Whether the view may show the document of a main-frame response with this HTTP status from
// `address`: where it may show a document, and not a redirect that the engine did not follow
// (one to about:, data: and the like arrives as the redirect's own empty answer).
bool may_show_response(const AppState& app, std::string_view origin, View view,
                       std::string_view address, int status);

// Whether a navigation in the view may go on. While the host navigates the view, only that
// navigation and its redirects to addresses the view may show. Otherwise: the bar view's
// frames too stay on the bar page; local pages only where the view may show them, in every
// frame; the main frame only where the view may show a document (with Frame::Unknown the shell
// checks the main frame's response with may_show); other frames anywhere on the web and to the
// documents a page makes itself (about:blank, about:srcdoc, blob:, data:), never to the engine's
// own schemes. Inside a sign-in host's page (the engine's top document, else the core's) frames
// load only that provider's hosts and the documents a page makes itself, and a navigation that
// may be the main frame's (Frame::Unknown) also the portal: links out of the provider's pages go
// nowhere. A redirect to anything but a web address (about:, data:, blob:, file: ...) goes
// nowhere.
bool may_navigate(const AppState& app, std::string_view origin, View view,
                  const NavigationRequest& request);

// True while the host's own navigation of the view is under way.
bool host_navigating(const AppState& app, View view);

// The view shows a new document: the host's navigation, if any, has ended.
void on_view_committed(StepContext& context, View view, std::string_view address);

// A load of the view's main frame failed or was refused. A host navigation that the page being
// left stopped is carried out again, once, in a new web process; any other failure of it ends
// it. A page's load that a later load replaced changes nothing.
void on_navigation_failed(StepContext& context, View view, std::string_view address,
                          bool cancelled);

// The view's web process stopped answering: while the host navigates the view it is ended and
// the navigation goes on in a new one. A page that hangs otherwise is left to the invigilator
// (Home ends it).
void on_view_unresponsive(StepContext& context, View view);

}  // namespace qv
