#pragma once
// The invigilator at the bar. While the bar view has the keyboard focus, what is typed there
// (the PIN first of all) reaches the bar and nothing else: no page of the portal view may show a
// dialog that would take the keys or take the focus itself, and whatever a page showed over
// itself when the invigilator clicked the bar is closed. A person's own click in the portal
// view moves the focus there as usual. The shells report the focus (ViewFocus) and ask.
#include "app/app_state.h"
#include "events/step_context.h"

namespace qv {

// The dialogs a page can open with a script.
enum class DialogKind { Alert, Confirm, Prompt, LeaveConfirmation };

enum class DialogAnswer {
  Show,              // the engine shows it in the view, as any browser would
  AnswerForLeaving,  // answered at once, never shown: a leave confirmation lets the page go
  Dismiss,           // answered at once as closed or declined, never shown
};

// True while the bar view has the keyboard focus.
bool bar_in_use(const AppState& app);

// What becomes of a dialog a page of the view opens: while the host navigates the view it is
// answered for leaving; while the bar is in use, or in the bar view, it is dismissed; otherwise
// it shows.
DialogAnswer decide_dialog(const AppState& app, View view, DialogKind kind);

// Whether a page of the view may take the keyboard focus by itself (a focus call, a dialog or
// popup that takes the keys): in the portal view, not while the bar is in use; in the bar view
// always (its only page is the kiosk's own).
bool page_may_take_focus(const AppState& app, View view);

// The view took the keyboard focus or lost it. When the bar takes it, whatever the portal's
// page shows over itself is dismissed.
void on_view_focus(StepContext& context, View view, bool focused);

}  // namespace qv
