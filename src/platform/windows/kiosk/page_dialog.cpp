/*
 * Shows a page's alert, prompt or confirmation as a plain window of its own class, without
 * blocking: show_page_dialog returns once the window is up, and the answer comes later through a
 * callback. The window owns a DialogState holding that callback. Buttons, keys, WM_CLOSE and
 * close_page_dialog all end in finish, which frees the state and answers. The event loop must
 * offer each message to page_dialog_message first, or Tab, Enter and Escape would not work as in a
 * dialog.
 */
#include "platform/windows/kiosk/page_dialog.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace qv::win {
namespace {

constexpr const wchar_t* dialog_class = L"QuorvaneExamPageDialog";
constexpr int text_id = 100;
constexpr int edit_id = 101;
constexpr int width = 460;
constexpr int margin = 16;
constexpr int button_width = 96;
constexpr int button_height = 28;
constexpr int edit_height = 26;

// Allocated by show_page_dialog, owned through the window's user data, and freed by finish.
struct DialogState {
  DialogKind kind = DialogKind::Alert;
  PageDialogAnswer answer;
};

// Null until show_page_dialog has attached the state, and again once finish has taken it.
DialogState* state_of(HWND dialog) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

std::wstring edit_text(HWND dialog) {
  HWND edit = GetDlgItem(dialog, edit_id);
  if (edit == nullptr) return {};
  // One more character for the terminator, which the second call's count leaves out: "abc" needs 4
  // and is cut back to 3.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Answers once and destroys the window.
void finish(HWND dialog, bool accepted) {
  DialogState* state = state_of(dialog);
  if (state == nullptr) return;
  // Detached before anything else, so that a second finish, even one reached from within
  // DestroyWindow, finds null and does nothing.
  SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
  const std::unique_ptr<DialogState> owned(state);
  // Read before DestroyWindow, which destroys the edit field too. Alerts and confirmations have no
  // such field and give an empty text.
  const std::wstring text = accepted ? edit_text(dialog) : std::wstring();
  DestroyWindow(dialog);
  // Called last, with the window gone and the state held only by this function, so the callback
  // may open another dialog.
  if (owned->answer) owned->answer(accepted, text);
}

LRESULT CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      // Enter and Escape arrive here as well: IsDialogMessageW turns them into IDOK and IDCANCEL.
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        // An alert has only OK: Escape closes it the same way.
        const bool alert = state_of(dialog) != nullptr && state_of(dialog)->kind == DialogKind::Alert;
        finish(dialog, LOWORD(w) == IDOK || alert);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the window counts as refusal for every kind, an alert included.
      finish(dialog, false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(dialog, message, w, l);
}

bool register_class() {
  // The static makes registration run once; later dialogs reuse its result, a failure too.
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = dialog_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = dialog_class;
    return RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

HWND child(HWND parent, const wchar_t* type, const std::wstring& text, DWORD style, int id,
           RECT at, HFONT font) {
  HWND made = CreateWindowExW(0, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left,
                              at.top, at.right - at.left, at.bottom - at.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  if (made != nullptr) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return made;
}

// The height the message takes at the dialog's width.
int text_height(HFONT font, const std::wstring& text) {
  HDC context = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(context, font);
  // The text may use 460 - 2 * 16 = 428 pixels, the width the message control gets. DT_CALCRECT
  // draws nothing and only extends the bottom of the rectangle.
  RECT area{0, 0, width - 2 * margin, 0};
  DrawTextW(context, text.empty() ? L" " : text.c_str(), -1, &area,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(context, old);
  ReleaseDC(nullptr, context);
  // A message taller than 400 pixels is cut off there, which bounds the dialog's height.
  return std::clamp(static_cast<int>(area.bottom), 16, 400);
}

}  // namespace

HWND show_page_dialog(HWND owner, RECT over, const PageDialogRequest& request,
                      PageDialogAnswer answer) {
  if (!register_class()) {
    // On failure the answer is given before this function returns, so the caller must be ready for
    // it during the call.
    if (answer) answer(false, {});
    return nullptr;
  }
  const auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const bool prompt = request.kind == DialogKind::Prompt;
  const bool two_buttons = request.kind != DialogKind::Alert;
  const int message_height = text_height(font, request.message);
  // The layout runs from top to bottom. With a message 16 pixels high, y is 48; a prompt has its
  // field there and its buttons at 48 + 26 + 16 = 90, for a client height of 134. Without the
  // field the buttons are at 48 and the height is 92.
  int y = margin + message_height + margin;
  const int edit_top = y;
  if (prompt) y += edit_height + margin;
  const int buttons_top = y;
  const int client_height = buttons_top + button_height + margin;

  RECT frame{0, 0, width, client_height};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
  // Widens the client size by caption and borders, as CreateWindowExW takes outer sizes.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int outer_width = frame.right - frame.left;
  const int outer_height = frame.bottom - frame.top;
  const bool placed = over.right > over.left && over.bottom > over.top;
  const int over_width = static_cast<int>(over.right - over.left);
  const int over_height = static_cast<int>(over.bottom - over.top);
  const int x = placed ? static_cast<int>(over.left) + (over_width - outer_width) / 2 : CW_USEDEFAULT;
  // A third of the spare height goes above the dialog: 400 high over an area of 1000, it starts
  // 200 down. The max keeps the caption of a dialog taller than the area from starting above it.
  const int top = placed ? static_cast<int>(over.top) + std::max(0, (over_height - outer_height) / 3)
                         : CW_USEDEFAULT;

  HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, dialog_class, request.title.c_str(), style,
                                x, top, outer_width, outer_height, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (dialog == nullptr) {
    if (answer) answer(false, {});
    return nullptr;
  }
  // Attached only once the window exists, so a failed creation above still has the callback to
  // answer with.
  SetWindowLongPtrW(dialog, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new DialogState{request.kind, std::move(answer)}));
  child(dialog, L"STATIC", request.message, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, text_id,
        RECT{margin, margin, width - margin, margin + message_height}, font);
  HWND edit = nullptr;
  if (prompt) {
    edit = child(dialog, L"EDIT", request.default_text, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                 edit_id, RECT{margin, edit_top, width - margin, edit_top + edit_height}, font);
  }
  const bool leave = request.kind == DialogKind::LeaveConfirmation;
  int right = width - margin;
  if (two_buttons) {
    // Buttons are placed from the right edge: this one spans 348 to 444, then right becomes 444 -
    // 96 - 8 = 340 and the accepting button spans 244 to 340. An alert's single button takes 348
    // to 444.
    child(dialog, L"BUTTON", leave ? L"Stay" : L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
          RECT{right - button_width, buttons_top, right, buttons_top + button_height}, font);
    right -= button_width + 8;
  }
  HWND ok = child(dialog, L"BUTTON", leave ? L"Leave" : L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                  RECT{right - button_width, buttons_top, right, buttons_top + button_height}, font);
  ShowWindow(dialog, SW_SHOW);
  SetFocus(edit != nullptr ? edit : ok);
  // Selects the whole default text, so that typing replaces it.
  if (edit != nullptr) SendMessageW(edit, EM_SETSEL, 0, -1);
  return dialog;
}

void close_page_dialog(HWND dialog, bool accepted) {
  // A handle whose window is already destroyed, for instance because the user has answered, is
  // ignored.
  if (dialog != nullptr && IsWindow(dialog)) finish(dialog, accepted);
}

bool page_dialog_message(MSG& message) {
  // Keyboard messages go to the focused control, so the dialog is found as the root above it.
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root == nullptr) return false;
  wchar_t name[64] = {};
  if (GetClassNameW(root, name, 64) == 0 || std::wstring_view(name) != dialog_class) return false;
  // True means the message has been dealt with, dispatch included; the loop must not dispatch it
  // again.
  return IsDialogMessageW(root, &message) != FALSE;
}

}  // namespace qv::win
