#pragma once
// A page's alert, confirm, prompt or leave confirmation, shown by the kiosk itself. The
// runtime's own dialogs are off in every document: they would take the keyboard whoever is at
// the bar, and nothing could close them. This one is a small window owned by the kiosk window,
// over the portal view, and never modal: the kiosk's loop and the bar go on while it shows, and
// the host closes it when the invigilator takes the bar or the host leaves the page.
#include <windows.h>

#include <functional>
#include <string>

#include "events/bar_use.h"

namespace qv::win {

struct PageDialogRequest {
  DialogKind kind = DialogKind::Alert;
  std::wstring title;         // "{host} says"
  std::wstring message;       // the page's text, shown as plain text
  std::wstring default_text;  // a prompt's first value
};

// Called once, when the dialog closes: whether the person accepted it and, for a prompt, the
// text typed.
using PageDialogAnswer = std::function<void(bool accepted, const std::wstring& text)>;

// Shows the dialog centred over `over` (screen pixels), owned by `owner`, with the keyboard
// focus. Gives the dialog's window, or nullptr when it could not be made (answered declined).
HWND show_page_dialog(HWND owner, RECT over, const PageDialogRequest& request,
                      PageDialogAnswer answer);

// Closes the dialog with the answer given (a prompt with its default text); nothing when it is
// already closed.
void close_page_dialog(HWND dialog, bool accepted);

// Lets an open page dialog take its keys (Enter, Escape, Tab) from the loop's message; true
// when it did.
bool page_dialog_message(MSG& message);

}  // namespace qv::win
