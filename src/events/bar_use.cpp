#include "events/bar_use.h"

#include "events/navigation.h"

namespace qv {

bool bar_in_use(const AppState& app) { return app.bar_focused; }

DialogAnswer decide_dialog(const AppState& app, View view, DialogKind kind) {
  if (host_navigating(app, view)) {
    // Whatever the page being left asks, the host's navigation goes on.
    return kind == DialogKind::LeaveConfirmation ? DialogAnswer::AnswerForLeaving
                                                 : DialogAnswer::Dismiss;
  }
  // The bar page opens no dialogs; any that its view would show is not the kiosk's.
  if (view == View::Bar || bar_in_use(app)) return DialogAnswer::Dismiss;
  return DialogAnswer::Show;
}

bool page_may_take_focus(const AppState& app, View view) {
  return view == View::Bar || !bar_in_use(app);
}

void on_view_focus(StepContext& context, View view, bool focused) {
  if (view != View::Bar) return;
  AppState& app = context.app;
  const bool taken = focused && !app.bar_focused;
  app.bar_focused = focused;
  // A dialog or popup list the portal's page already showed would take the keys back.
  if (taken) context.step.effects.emplace_back(Dismiss{View::Portal});
}

}  // namespace qv
