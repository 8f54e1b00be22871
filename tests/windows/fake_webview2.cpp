// The fake WebView2 objects, built on the SDK's C interfaces: each object starts with its
// interface's table of functions, of which every entry the program does not use answers
// E_NOTIMPL, and the rest are the functions below, type-checked against the SDK's tables.
// The objects belong to their environment and live as long as it does.
#define CINTERFACE
#define COBJMACROS
#include "windows/fake_webview2.h"

#include <objbase.h>

#include <WebView2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <deque>
#include <tuple>
#include <utility>

namespace qv::fake {
namespace {

// One function fills slots of many different signatures. It reads no parameters, and under the x64
// calling convention the caller cleans up the arguments, so the mismatch does no harm there.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

// A table whose every entry answers E_NOTIMPL, with the three IUnknown entries of `Self`.
template <class Table, class Self>
Table base_table() {
  // The table is treated as a plain array of pointers, so `Table` must consist of function
  // pointers and nothing else. A table of 3 entries takes 24 bytes on x64, and 24 / 8 gives the 3
  // rounds of the loop.
  Table table;
  auto** entries = reinterpret_cast<void**>(&table);
  for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) {
    entries[i] = reinterpret_cast<void*>(&not_implemented);
  }
  // The lambda takes the object itself where the SDK's type has an interface pointer, hence the
  // cast. Both are the same address because the objects here have their lpVtbl as the first
  // member; keep it first in new types.
  table.QueryInterface = reinterpret_cast<decltype(table.QueryInterface)>(
      +[](Self* self, REFIID iid, void** out) -> HRESULT {
        // The same pointer answers for each listed version of an interface, since a later
        // version's table begins with the entries of the earlier ones. IUnknown is tested inside
        // the loop, so an object needs at least one listed id to answer for it.
        for (const IID* accepted : self->iids) {
          if (IsEqualIID(iid, *accepted) || IsEqualIID(iid, IID_IUnknown)) {
            *out = self;
            return S_OK;
          }
        }
        *out = nullptr;
        // The out pointer is cleared before this failure is returned, as COM requires of
        // QueryInterface.
        return E_NOINTERFACE;
      });
  // The environment owns every object: references are not counted.
  table.AddRef = reinterpret_cast<decltype(table.AddRef)>(+[](Self*) -> ULONG { return 1; });
  // Release destroys nothing, so a reference the program holds does not prolong an object's life.
  // Objects end with the environment or, for arguments made on the stack, with the function that
  // raised the event.
  table.Release = reinterpret_cast<decltype(table.Release)>(+[](Self*) -> ULONG { return 1; });
  return table;
}

// Strings handed to the program are allocated with CoTaskMemAlloc because the WebView2 convention
// has the receiver free them with CoTaskMemFree. The extra character is the terminator: "ab" takes
// 3 characters, 6 bytes on Windows.
LPWSTR copy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(out, text.c_str(), bytes);
  return out;
}

// The event names are ASCII.
std::string to_narrow(const std::wstring& text) {
  // Each character is cut to one byte, which keeps the value only for ASCII. The result becomes
  // part of a handler key, so a name must come out the same here as in the function that raises
  // the event.
  std::string narrow;
  for (const wchar_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

// Turns an interface pointer back into the fake object behind it. Nothing checks the type: it
// holds because a table is installed only in objects of the type its functions ask for here.
template <class T>
T& self_of(void* object) {
  return *static_cast<T*>(object);
}

// ---- completions delivered later -------------------------------------------------------------

// A completion the runtime delivers later, through the window messages of the thread.
constexpr UINT completion_message = WM_APP + 0x70;

// Runs one posted completion. The message's lparam carries a heap-allocated function whose
// ownership ended up here, and other messages go to the default procedure.
LRESULT CALLBACK completion_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != completion_message) return DefWindowProcW(window, message, wparam, lparam);
  // Takes ownership before the call, so the function is freed when this procedure returns,
  // whatever the completion did.
  const std::unique_ptr<std::function<void()>> completion(
      reinterpret_cast<std::function<void()>*>(lparam));
  (*completion)();
  return 0;
}

// Makes the message-only window on the first call and returns the same one afterwards. A window
// belongs to the thread that created it, so the completions run on the thread that made the first
// call, and only while that thread handles messages.
HWND completion_window() {
  static const HWND window = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = completion_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"QuorvaneExamFakeWebView2";
    RegisterClassExW(&type);
    return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           type.hInstance, nullptr);
  }();
  return window;
}

// Calls `deliver` later, from the thread's window messages.
void post_completion(std::function<void()> deliver) {
  // PostMessageW returns without running anything, which gives the "later, never inside the call"
  // behaviour. The heap copy is handed over in the lparam and freed by completion_procedure.
  PostMessageW(completion_window(), completion_message, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(deliver))));
}

}  // namespace

// The id of a script is its position in the view's document_scripts, so the third script added is
// "script-2". The completion of an added script and content_loading both rely on this mapping.
std::wstring script_id(std::size_t index) { return L"script-" + std::to_wstring(index); }

namespace {

// Reports the outcome of an added script through the message queue. The id is held by value in the
// closure, because its characters must still exist when the handler is invoked. The record is held
// by pointer, so the environment has to outlive the delivery.
void complete_later(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler,
                    HRESULT result, ViewRecord* record, std::wstring id) {
  // Holds the handler until its completion has run; the caller may release its own reference as
  // soon as the call returns. The matching Release follows the Invoke below.
  handler->lpVtbl->AddRef(handler);
  post_completion([handler, result, record, id] {
    // Counted before the handler is invoked, so a handler that navigates at once already has its
    // own script included in confirmed_at_navigation. A failed script is not counted.
    if (SUCCEEDED(result)) record->scripts_confirmed++;
    handler->lpVtbl->Invoke(handler, result, id.c_str());
    handler->lpVtbl->Release(handler);
  });
}

// ---- event arguments -------------------------------------------------------------------------

struct NavigationArgs {
  // Must stay the first member: the program sees this object as an interface pointer and finds the
  // table at its start.
  const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2NavigationStartingEventArgs};
  std::wstring uri;
  BOOL redirect = FALSE;
  UINT64 id = 0;
  // Starts as FALSE and is written by the program through put_Cancel. navigation_starting reads it
  // once the handlers have returned.
  BOOL cancel = FALSE;
};

const ICoreWebView2NavigationStartingEventArgsVtbl* navigation_table() {
  // Built on the first call and shared by all objects of this type. The lambdas capture nothing,
  // which lets them convert to the plain function pointers of the table, and a signature that
  // differs from the SDK's does not compile.
  static const auto table = [] {
    auto t = base_table<ICoreWebView2NavigationStartingEventArgsVtbl, NavigationArgs>();
    // Each call allocates a new copy, so the program can free what it got without touching the
    // object's own text.
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* a, LPWSTR* uri) -> HRESULT {
      *uri = copy(self_of<NavigationArgs>(a).uri);
      return S_OK;
    };
    t.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs* a, BOOL* v) -> HRESULT {
      *v = self_of<NavigationArgs>(a).redirect;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* a, UINT64* v) -> HRESULT {
      *v = self_of<NavigationArgs>(a).id;
      return S_OK;
    };
    t.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* a, BOOL* v) -> HRESULT {
      *v = self_of<NavigationArgs>(a).cancel;
      return S_OK;
    };
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* a, BOOL v) -> HRESULT {
      self_of<NavigationArgs>(a).cancel = v;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Arguments of the content loading event. The navigation id is whatever the test passed, so a test
// that wants the events of one navigation to match must pass the same id to each raising function.
struct ContentLoadingArgs {
  const ICoreWebView2ContentLoadingEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2ContentLoadingEventArgs};
  BOOL error_page = FALSE;
  UINT64 id = 0;
};

const ICoreWebView2ContentLoadingEventArgsVtbl* content_loading_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2ContentLoadingEventArgsVtbl, ContentLoadingArgs>();
    t.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs* a, BOOL* v) -> HRESULT {
      *v = self_of<ContentLoadingArgs>(a).error_page;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2ContentLoadingEventArgs* a, UINT64* v) -> HRESULT {
      *v = self_of<ContentLoadingArgs>(a).id;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Arguments of the end of a navigation. `success` and `status` are independent fields: nothing
// here derives one from the other, so a test can raise whichever combination it needs.
struct CompletedArgs {
  const ICoreWebView2NavigationCompletedEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2NavigationCompletedEventArgs};
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
};

const ICoreWebView2NavigationCompletedEventArgsVtbl* completed_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2NavigationCompletedEventArgsVtbl, CompletedArgs>();
    t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* a, BOOL* v) -> HRESULT {
      *v = self_of<CompletedArgs>(a).success;
      return S_OK;
    };
    t.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* a,
                              COREWEBVIEW2_WEB_ERROR_STATUS* v) -> HRESULT {
      *v = self_of<CompletedArgs>(a).status;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* a, UINT64* v) -> HRESULT {
      *v = self_of<CompletedArgs>(a).id;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Arguments of a message from a page. The source is given separately from the view's own current
// address, so a test can let a message claim a different origin than the document shown.
struct MessageArgs {
  const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2WebMessageReceivedEventArgs};
  std::wstring source;
  std::wstring json;
};

// Offers the message as JSON; the SDK's other accessor, for messages that are plain strings, stays
// unimplemented and answers E_NOTIMPL.
const ICoreWebView2WebMessageReceivedEventArgsVtbl* message_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2WebMessageReceivedEventArgsVtbl, MessageArgs>();
    t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* a, LPWSTR* v) -> HRESULT {
      *v = copy(self_of<MessageArgs>(a).source);
      return S_OK;
    };
    t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* a,
                                LPWSTR* v) -> HRESULT {
      *v = copy(self_of<MessageArgs>(a).json);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Declared ahead because the two types refer to each other: Deferral points to its FlagArgs, and
// FlagArgs contains its Deferral by value.
struct FlagArgs;

// A deferral the program may take from an event's arguments: its answer counts once completed.
struct Deferral {
  const ICoreWebView2DeferralVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2Deferral};
  // Set when the program asks for the deferral, and null until then. It points at the record that
  // contains this object.
  FlagArgs* owner = nullptr;
};

// The many arguments whose handler only says yes or no: one record, one flag.
struct FlagArgs {
  // Untyped because one record type serves the tables of many different events. The function that
  // raises the event picks a table matching the interface it casts the record to.
  const void* lpVtbl;
  std::vector<const IID*> iids;
  std::wstring uri;
  // The handler's yes or no. Which answer it stands for depends on the table in use: put_Cancel
  // writes it in one, put_Handled in the other.
  BOOL flag = FALSE;
  // Both are kept as plain numbers because the enumeration differs by event: a permission kind, a
  // script dialog kind or a process failure kind. The getters cast back to the type they need.
  int kind = 0;
  int state = 0;
  BOOL accepted = FALSE;
  // A script dialog's texts, and what became of its deferral.
  std::wstring message;
  std::wstring default_text;
  std::wstring result_text;
  bool deferred = false;
  bool completed = false;
  // Embedded rather than allocated, so it lives as long as the arguments. Because it points back
  // at its owner, a record must stay where it is once GetDeferral was called; the deques that hold
  // dialogs and permissions keep it in place.
  Deferral deferral;
  bool saves_in_profile = true;  // a permission's answer, as the runtime has it by default
};

// Completing a deferral only marks the owning arguments. Nothing is raised or posted, so a test
// learns of it by asking for the outcome again.
const ICoreWebView2DeferralVtbl* deferral_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2DeferralVtbl, Deferral>();
    t.Complete = [](ICoreWebView2Deferral* d) -> HRESULT {
      FlagArgs* owner = self_of<Deferral>(d).owner;
      if (owner->completed) return E_UNEXPECTED;  // once only, as the runtime has it
      owner->completed = true;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Builds the table for an event whose handler answers with a single flag, one pair of tables per
// event type. `requires` tests whether the SDK's table has an entry of that name, so one template
// also fits events without a uri or without a cancel flag.
template <class Table, class Interface>
const Table* flag_table(bool by_cancel) {
  static const auto cancel_table = [] {
    auto t = base_table<Table, FlagArgs>();
    if constexpr (requires { t.get_Uri; }) {
      t.get_Uri = [](Interface* a, LPWSTR* v) -> HRESULT {
        *v = copy(self_of<FlagArgs>(a).uri);
        return S_OK;
      };
    }
    // An event type that lacks this entry skips the block and keeps E_NOTIMPL in whatever slots it
    // has.
    if constexpr (requires { t.put_Cancel; }) {
      t.put_Cancel = [](Interface* a, BOOL v) -> HRESULT {
        self_of<FlagArgs>(a).flag = v;
        return S_OK;
      };
    }
    return t;
  }();
  static const auto handled_table = [] {
    auto t = base_table<Table, FlagArgs>();
    if constexpr (requires { t.put_Handled; }) {
      t.put_Handled = [](Interface* a, BOOL v) -> HRESULT {
        self_of<FlagArgs>(a).flag = v;
        return S_OK;
      };
    }
    return t;
  }();
  // Both tables are built on the first call whichever is asked for. The argument only selects the
  // entry through which the program's answer reaches `flag`.
  return by_cancel ? &cancel_table : &handled_table;
}

// Uses the table of the third version of the interface, which starts with the entries of the first
// and second. request_permission lists all three ids, so the program can query for any of them and
// receive the same object.
const ICoreWebView2PermissionRequestedEventArgs3Vtbl* permission_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2PermissionRequestedEventArgs3Vtbl, FlagArgs>();
    t.put_SavesInProfile = [](ICoreWebView2PermissionRequestedEventArgs3* a, BOOL v) -> HRESULT {
      // Starts as true, so a false value in the outcome shows that the program turned saving off
      // itself.
      self_of<FlagArgs>(a).saves_in_profile = v != FALSE;
      return S_OK;
    };
    t.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs3* a,
                              COREWEBVIEW2_PERMISSION_KIND* v) -> HRESULT {
      *v = static_cast<COREWEBVIEW2_PERMISSION_KIND>(self_of<FlagArgs>(a).kind);
      return S_OK;
    };
    t.put_State = [](ICoreWebView2PermissionRequestedEventArgs3* a,
                     COREWEBVIEW2_PERMISSION_STATE v) -> HRESULT {
      // Past its completed deferral the answer is the runtime's already.
      if (self_of<FlagArgs>(a).completed) return E_UNEXPECTED;
      // Accepted again and again until the deferral is complete, with the last value kept. Without
      // a deferral `completed` stays false, so this can also be called right inside the event.
      self_of<FlagArgs>(a).state = v;
      return S_OK;
    };
    t.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs3* a, LPWSTR* v) -> HRESULT {
      *v = copy(self_of<FlagArgs>(a).uri);
      return S_OK;
    };
    t.GetDeferral = [](ICoreWebView2PermissionRequestedEventArgs3* a,
                       ICoreWebView2Deferral** out) -> HRESULT {
      // The embedded deferral is wired up on request. Asking twice returns the same object, and
      // `deferred` remains true even if the program never completes it.
      auto& args = self_of<FlagArgs>(a);
      args.deferred = true;
      args.deferral.lpVtbl = deferral_table();
      args.deferral.owner = &args;
      *out = reinterpret_cast<ICoreWebView2Deferral*>(&args.deferral);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// The table for alert, confirm, prompt and similar dialogs. Accept and put_ResultText only store
// what the program did; dialog_outcome later shows it to the test together with the state of the
// deferral.
const ICoreWebView2ScriptDialogOpeningEventArgsVtbl* dialog_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2ScriptDialogOpeningEventArgsVtbl, FlagArgs>();
    t.get_Kind = [](ICoreWebView2ScriptDialogOpeningEventArgs* a,
                    COREWEBVIEW2_SCRIPT_DIALOG_KIND* v) -> HRESULT {
      *v = static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(self_of<FlagArgs>(a).kind);
      return S_OK;
    };
    t.Accept = [](ICoreWebView2ScriptDialogOpeningEventArgs* a) -> HRESULT {
      // Remains FALSE unless the program calls Accept, so a dialog that was dismissed or ignored
      // reads as not accepted.
      self_of<FlagArgs>(a).accepted = TRUE;
      return S_OK;
    };
    t.get_Uri = [](ICoreWebView2ScriptDialogOpeningEventArgs* a, LPWSTR* v) -> HRESULT {
      *v = copy(self_of<FlagArgs>(a).uri);
      return S_OK;
    };
    t.get_Message = [](ICoreWebView2ScriptDialogOpeningEventArgs* a, LPWSTR* v) -> HRESULT {
      *v = copy(self_of<FlagArgs>(a).message);
      return S_OK;
    };
    t.get_DefaultText = [](ICoreWebView2ScriptDialogOpeningEventArgs* a, LPWSTR* v) -> HRESULT {
      *v = copy(self_of<FlagArgs>(a).default_text);
      return S_OK;
    };
    t.put_ResultText = [](ICoreWebView2ScriptDialogOpeningEventArgs* a, LPCWSTR v) -> HRESULT {
      // Copies the text, so the program may free its buffer as soon as the call returns.
      self_of<FlagArgs>(a).result_text = v;
      return S_OK;
    };
    t.GetDeferral = [](ICoreWebView2ScriptDialogOpeningEventArgs* a,
                       ICoreWebView2Deferral** out) -> HRESULT {
      // Same arrangement as for permissions: the deferral points into these arguments, which the
      // environment keeps after the event, so the program can accept and complete long after its
      // handler returned.
      auto& args = self_of<FlagArgs>(a);
      args.deferred = true;
      args.deferral.lpVtbl = deferral_table();
      args.deferral.owner = &args;
      *out = reinterpret_cast<ICoreWebView2Deferral*>(&args.deferral);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Offers the kind of failure and nothing more; the further details of later interface versions are
// not available, as process_failed lists only the first interface id.
const ICoreWebView2ProcessFailedEventArgsVtbl* process_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2ProcessFailedEventArgsVtbl, FlagArgs>();
    t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* a,
                                 COREWEBVIEW2_PROCESS_FAILED_KIND* v) -> HRESULT {
      *v = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(self_of<FlagArgs>(a).kind);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// ---- web resources ---------------------------------------------------------------------------

struct RequestHeaders {
  // First member, as in the other objects.
  const ICoreWebView2HttpRequestHeadersVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2HttpRequestHeaders};
  // The map orders its keys with regard to case, while lookups must ignore it. The functions in
  // resource_request therefore search it entry by entry and do not use the map's own find.
  std::map<std::wstring, std::wstring> headers;
};

// One web request as the program sees it. It borrows the headers object, which must live at least
// as long; in resource_request both are locals of the same call.
struct Request {
  const ICoreWebView2WebResourceRequestVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2WebResourceRequest};
  std::wstring uri;
  RequestHeaders* headers = nullptr;
};

// A response the program made through the environment. It wraps the plain Response that the test
// gets back, so reading the result needs no COM calls.
struct ResponseObject {
  const ICoreWebView2WebResourceResponseVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2WebResourceResponse};
  Response response;
};

// Arguments of a resource request. `response` stays null until the program calls put_Response, and
// that null is how resource_request recognises a request the program left alone.
struct ResourceArgs {
  const ICoreWebView2WebResourceRequestedEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2WebResourceRequestedEventArgs};
  Request* request = nullptr;
  ResponseObject* response = nullptr;
};

// ---- the view, its settings and its controller -------------------------------------------------

struct Settings {
  // Typed with the table of the newest version listed below. Because the versions extend one
  // another, the same object answers a query for any of the nine.
  const ICoreWebView2Settings9Vtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2,
                               &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                               &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                               &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8,
                               &IID_ICoreWebView2Settings9};
  // The record of the controller that holds this object, set when the controller is made. The
  // setters write straight into it.
  ViewRecord* record = nullptr;
};

// Fills one setter. QV_RECORD(IsScriptEnabled, BOOL) assigns t.put_IsScriptEnabled, which stores
// the value under the key "IsScriptEnabled": TRUE becomes 1, FALSE becomes 0. The name must be the
// SDK's, since it forms both the table entry and the key tests look up.
#define QV_RECORD(Name, Type)                                                    \
  t.put_##Name = [](ICoreWebView2Settings9* s, Type value) -> HRESULT {          \
    self_of<Settings>(s).record->settings[#Name] = static_cast<long>(value);     \
    return S_OK;                                                                 \
  }

// A setting missing from this list answers E_NOTIMPL and leaves no entry in the record. A key
// absent from the record's settings therefore means the program did not set it, which differs from
// a stored 0. Getters are not filled in.
const ICoreWebView2Settings9Vtbl* settings_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2Settings9Vtbl, Settings>();
    QV_RECORD(IsScriptEnabled, BOOL);
    QV_RECORD(IsWebMessageEnabled, BOOL);
    QV_RECORD(AreDefaultScriptDialogsEnabled, BOOL);
    QV_RECORD(IsStatusBarEnabled, BOOL);
    QV_RECORD(AreDevToolsEnabled, BOOL);
    QV_RECORD(AreDefaultContextMenusEnabled, BOOL);
    QV_RECORD(AreHostObjectsAllowed, BOOL);
    QV_RECORD(IsZoomControlEnabled, BOOL);
    QV_RECORD(IsBuiltInErrorPageEnabled, BOOL);
    QV_RECORD(AreBrowserAcceleratorKeysEnabled, BOOL);
    QV_RECORD(IsPasswordAutosaveEnabled, BOOL);
    QV_RECORD(IsGeneralAutofillEnabled, BOOL);
    QV_RECORD(IsPinchZoomEnabled, BOOL);
    QV_RECORD(IsSwipeNavigationEnabled, BOOL);
    QV_RECORD(HiddenPdfToolbarItems, COREWEBVIEW2_PDF_TOOLBAR_ITEMS);
    QV_RECORD(IsReputationCheckingRequired, BOOL);
    QV_RECORD(IsNonClientRegionSupportEnabled, BOOL);
    return t;
  }();
  return &table;
}
#undef QV_RECORD

// The receiver of one DevTools protocol event of a view; its handlers are the view's, under
// "DevTools:{event}".
struct View;
// Made by GetDevToolsProtocolEventReceiver, one per call. It stores no handlers itself, so two
// receivers for the same event feed the same list in the view.
struct Receiver {
  const ICoreWebView2DevToolsProtocolEventReceiverVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2DevToolsProtocolEventReceiver};
  View* view = nullptr;
  std::string event;
};

// Arguments of a protocol event: just the JSON text of its parameters, built by the function that
// raises it.
struct DevToolsArgs {
  const ICoreWebView2DevToolsProtocolEventReceivedEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2DevToolsProtocolEventReceivedEventArgs};
  std::wstring json;
};

const ICoreWebView2DevToolsProtocolEventReceivedEventArgsVtbl* devtools_args_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2DevToolsProtocolEventReceivedEventArgsVtbl, DevToolsArgs>();
    t.get_ParameterObjectAsJson = [](ICoreWebView2DevToolsProtocolEventReceivedEventArgs* a,
                                     LPWSTR* json) -> HRESULT {
      *json = copy(self_of<DevToolsArgs>(a).json);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Defined after View, because its functions reach into the view's handlers and record and need the
// complete type.
const ICoreWebView2DevToolsProtocolEventReceiverVtbl* receiver_table();

// The fake browser view. Calls by the program are logged in the record, while handlers it adds are
// kept here for the raising functions. Its pointers lead to the controller's record and the
// environment's answers, so it is usable only after CreateCoreWebView2Controller has set them.
struct View {
  const ICoreWebView2_27Vtbl* lpVtbl;
  std::vector<const IID*> iids{
      &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
      &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
      &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
      &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
      &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
      &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24,
      &IID_ICoreWebView2_25, &IID_ICoreWebView2_26, &IID_ICoreWebView2_27};
  ViewRecord* record = nullptr;
  // A copy of the environment's value from the moment the view was made, so a later fail_scripts
  // does not reach this view.
  HRESULT script_result = S_OK;    // what the completion of an added script says
  HRESULT devtools_result = S_OK;  // and that of a DevTools call
  // The answers of DevTools calls by method, the environment's.
  const std::map<std::wstring, std::pair<HRESULT, std::wstring>>* devtools_answers = nullptr;
  Settings settings;
  // Changed by content_loading and not by Navigate: until a test lets the content load, the
  // program still reads the previous address.
  std::wstring source = L"about:blank";
  // The handlers the program added, by event name, each held with a reference.
  std::map<std::string, std::vector<IUnknown*>> handlers;
  std::deque<Receiver> receivers;  // never moved once made
};

const ICoreWebView2DevToolsProtocolEventReceiverVtbl* receiver_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2DevToolsProtocolEventReceiverVtbl, Receiver>();
    // Keeps the handler under the same key that attach_target raises, for example
    // "DevTools:Target.attachedToTarget".
    t.add_DevToolsProtocolEventReceived =
        [](ICoreWebView2DevToolsProtocolEventReceiver* r,
           ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler,
           EventRegistrationToken* token) -> HRESULT {
      Receiver& receiver = self_of<Receiver>(r);
      const std::string name = "DevTools:" + receiver.event;
      handler->lpVtbl->AddRef(handler);
      receiver.view->handlers[name].push_back(reinterpret_cast<IUnknown*>(handler));
      // The view's map holds the handlers to call; the record's map of the same name only counts
      // them, so a test can check what was subscribed.
      receiver.view->record->handlers[name]++;
      // Tokens count from 1 within each event name, so the same number can occur for two different
      // events.
      token->value = static_cast<__int64>(receiver.view->handlers[name].size());
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// A DevTools call is answered later, through the window messages, as the runtime answers: with
// the answer set for its method, else the view's result and an empty object.
void answer_devtools_later(const View& view, const std::wstring& method,
                           ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  // The program may call a protocol method without wanting the answer. The call was logged before
  // this point, so nothing else is lost.
  if (handler == nullptr) return;
  handler->lpVtbl->AddRef(handler);
  // The answer is settled at the time of the call. Changing it with answer_devtools or
  // fail_devtools before the messages are handled does not alter a completion that is already
  // posted.
  HRESULT result = view.devtools_result;
  std::wstring json = L"{}";
  if (const auto found = view.devtools_answers->find(method);
      found != view.devtools_answers->end()) {
    // An answer set for the method replaces both the result and the JSON, so one method can
    // succeed on a view whose other calls fail, and the reverse.
    std::tie(result, json) = found->second;
  }
  post_completion([handler, result, json] {
    handler->lpVtbl->Invoke(handler, result, json.c_str());
    handler->lpVtbl->Release(handler);
  });
}

// Fills one add_ entry. QV_ADD(ProcessFailed, ...) keeps the handler, with a reference, under
// "ProcessFailed", which is the very string the raising function looks up. It also raises the
// count in the record and returns a token that starts at 1 for each event.
#define QV_ADD(Event, Handler)                                                              \
  t.add_##Event = [](ICoreWebView2_27* v, Handler* handler, EventRegistrationToken* token)  \
      -> HRESULT {                                                                          \
    auto& view = self_of<View>(v);                                                          \
    handler->lpVtbl->AddRef(handler);                                                       \
    view.handlers[#Event].push_back(reinterpret_cast<IUnknown*>(handler));                  \
    view.record->handlers[#Event]++;                                                        \
    token->value = static_cast<__int64>(view.handlers[#Event].size());                      \
    return S_OK;                                                                            \
  }

// The functions of the view that the program uses. Most log the call and return S_OK at once; no
// event is raised from here, so a test drives navigations and their events itself.
const ICoreWebView2_27Vtbl* view_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2_27Vtbl, View>();
    // Hands out the embedded object, so repeated calls give the same pointer. It stays valid
    // because controllers are not moved once made.
    t.get_Settings = [](ICoreWebView2_27* v, ICoreWebView2Settings** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2Settings*>(&self_of<View>(v).settings);
      return S_OK;
    };
    t.get_Source = [](ICoreWebView2_27* v, LPWSTR* out) -> HRESULT {
      *out = copy(self_of<View>(v).source);
      return S_OK;
    };
    t.Navigate = [](ICoreWebView2_27* v, LPCWSTR uri) -> HRESULT {
      ViewRecord& record = *self_of<View>(v).record;
      // Pushed together with the address, so the two lists run in parallel. With two scripts added
      // and one completion delivered, the entry for this navigation is 1, which reveals a
      // navigation that did not wait for its scripts.
      record.confirmed_at_navigation.push_back(record.scripts_confirmed);
      self_of<View>(v).record->navigations.push_back(uri);
      return S_OK;
    };
    t.Reload = [](ICoreWebView2_27* v) -> HRESULT {
      self_of<View>(v).record->reloads++;
      return S_OK;
    };
    // The completion handler is unnamed and is not called, so a program that waits for the result
    // of a script gets none from this fake.
    t.ExecuteScript = [](ICoreWebView2_27* v, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler*) -> HRESULT {
      self_of<View>(v).record->executed.push_back(script);
      return S_OK;
    };
    t.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2_27* v, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
      // Stored before the id is formed, so the new script's index is the size minus one: the first
      // script has size 1 and becomes "script-0".
      self_of<View>(v).record->document_scripts.push_back(script);
      // As the runtime does: confirmed later, through the window messages, never inside the call.
      if (handler != nullptr) {
        // The script is in the list even when script_result is a failure; the failure shows only
        // in the completion and in scripts_confirmed.
        const auto& added = self_of<View>(v).record->document_scripts;
        complete_later(handler, self_of<View>(v).script_result, self_of<View>(v).record,
                       script_id(added.size() - 1));
      }
      return S_OK;
    };
    t.RemoveScriptToExecuteOnDocumentCreated = [](ICoreWebView2_27* v, LPCWSTR id) -> HRESULT {
      // Logs the id and leaves the script in document_scripts. Erasing it would shift the later
      // positions, and with them the ids already given out; content_loading filters by this log
      // instead.
      self_of<View>(v).record->removed_scripts.push_back(id);
      return S_OK;
    };
    t.AddWebResourceRequestedFilter = [](ICoreWebView2_27* v, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
      // One filter becomes one line of text to compare: the pattern "*" with context 0 is logged
      // as "* 0 main". The last word marks the variant without source kinds.
      self_of<View>(v).record->resource_filters.push_back(std::wstring(uri) + L" " +
                                                          std::to_wstring(context) + L" main");
      return S_OK;
    };
    t.AddWebResourceRequestedFilterWithRequestSourceKinds =
        [](ICoreWebView2_27* v, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
      // Same format, with the source kinds as a decimal number in the last place. They are flags,
      // so 1 and 2 combined are logged as 3.
      self_of<View>(v).record->resource_filters.push_back(
          std::wstring(uri) + L" " + std::to_wstring(context) + L" " +
          std::to_wstring(static_cast<unsigned>(kinds)));
      return S_OK;
    };
    t.CallDevToolsProtocolMethod = [](ICoreWebView2_27* v, LPCWSTR method, LPCWSTR parameters,
                                      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler)
        -> HRESULT {
      // Logged as the method, a space and the JSON parameters exactly as passed, so a test
      // compares the whole string, including spacing.
      self_of<View>(v).record->devtools_calls.push_back(std::wstring(method) + L" " + parameters);
      answer_devtools_later(self_of<View>(v), method, handler);
      return S_OK;
    };
    t.CallDevToolsProtocolMethodForSession =
        [](ICoreWebView2_27* v, LPCWSTR session, LPCWSTR method, LPCWSTR parameters,
           ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) -> HRESULT {
      // The session comes first, followed by a colon: session "S1" gives "S1: " and then the
      // method and parameters. Answers are looked up by method alone, so the same answer serves
      // all sessions.
      self_of<View>(v).record->devtools_calls.push_back(std::wstring(session) + L": " + method +
                                                        L" " + parameters);
      answer_devtools_later(self_of<View>(v), method, handler);
      return S_OK;
    };
    t.put_IsMuted = [](ICoreWebView2_27* v, BOOL muted) -> HRESULT {
      // A BOOL counts as true for any value other than 0, hence the comparison with FALSE here and
      // in the other setters that store a bool.
      self_of<View>(v).record->muted = muted != FALSE;
      return S_OK;
    };
    t.GetDevToolsProtocolEventReceiver = [](ICoreWebView2_27* v, LPCWSTR event,
                                            ICoreWebView2DevToolsProtocolEventReceiver** out)
        -> HRESULT {
      // The receiver keeps a pointer to the view, and the view owns the receiver, so neither can
      // outlast the other.
      View& view = self_of<View>(v);
      // A deque leaves existing elements in place when it grows at the end, so receivers handed
      // out earlier remain valid.
      Receiver& receiver = view.receivers.emplace_back();
      receiver.lpVtbl = receiver_table();
      receiver.view = &view;
      receiver.event = to_narrow(event);
      *out = reinterpret_cast<ICoreWebView2DevToolsProtocolEventReceiver*>(&receiver);
      return S_OK;
    };
    // The handler type must be the one the raising function names for the same event. The stored
    // pointer is typed as IUnknown and cast back there without a check.
    QV_ADD(NavigationStarting, ICoreWebView2NavigationStartingEventHandler);
    QV_ADD(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler);
    QV_ADD(ContentLoading, ICoreWebView2ContentLoadingEventHandler);
    QV_ADD(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
    QV_ADD(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler);
    QV_ADD(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler);
    QV_ADD(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler);
    QV_ADD(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler);
    QV_ADD(ProcessFailed, ICoreWebView2ProcessFailedEventHandler);
    QV_ADD(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler);
    QV_ADD(DownloadStarting, ICoreWebView2DownloadStartingEventHandler);
    QV_ADD(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler);
    QV_ADD(LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler);
    QV_ADD(SaveAsUIShowing, ICoreWebView2SaveAsUIShowingEventHandler);
    QV_ADD(ScreenCaptureStarting, ICoreWebView2ScreenCaptureStartingEventHandler);
    QV_ADD(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler);
    return t;
  }();
  return &table;
}
#undef QV_ADD

// A controller with its view and the record of both. The view and its settings point into
// `record`, so an object of this type must not be moved or copied after it has been wired up.
struct Controller {
  const ICoreWebView2Controller4Vtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                               &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};
  // What a test reads through record(). It is shared by the controller, the view and the settings,
  // which all write into this one object.
  ViewRecord record;
  View view;
  // The focus handlers the program added, by event name, each held with a reference.
  std::map<std::string, std::vector<IUnknown*>> handlers;
};

// Shorthand for the table functions below, where the object behind the interface is a Controller.
Controller& controller_of(ICoreWebView2Controller4* c) { return self_of<Controller>(c); }

// Shared part of adding a handler to the controller: holds a reference, stores the handler by
// event name, counts it in the record and gives a token from 1 upwards. `event` must be the same
// string that raise_on_controller is later called with.
template <class Handler>
HRESULT add_controller_handler(ICoreWebView2Controller4* c, const char* event, Handler* handler,
                               EventRegistrationToken* token) {
  handler->lpVtbl->AddRef(handler);
  auto& added = controller_of(c).handlers[event];
  added.push_back(reinterpret_cast<IUnknown*>(handler));
  controller_of(c).record.handlers[event]++;
  token->value = static_cast<__int64>(added.size());
  return S_OK;
}

// Calls every handler of the controller's event with the arguments.
template <class Handler, class Args>
void raise_on_controller(Controller& controller, const char* event, Args* args) {
  // A missing entry means that the program subscribed to nothing, and raising the event is then
  // simply without effect.
  const auto found = controller.handlers.find(event);
  if (found == controller.handlers.end()) return;
  // Iterates over a copy, because a handler may add another one while it runs, which could
  // reallocate the list. A handler added that way is called from the next event on.
  const std::vector<IUnknown*> handlers = found->second;
  for (IUnknown* unknown : handlers) {
    auto* handler = reinterpret_cast<Handler*>(unknown);
    handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2Controller*>(&controller),
                            args);
  }
}

// The arguments of a key event.
struct KeyArgs {
  // First member, as the interface requires.
  const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2AcceleratorKeyPressedEventArgs};
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT key = 0;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  // The program's answer. accelerator_key returns it after the handlers have run.
  BOOL handled = FALSE;
};

const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* key_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, KeyArgs>();
    t.get_KeyEventKind = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a,
                            COREWEBVIEW2_KEY_EVENT_KIND* kind) -> HRESULT {
      *kind = self_of<KeyArgs>(a).kind;
      return S_OK;
    };
    t.get_VirtualKey = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a, UINT* key) -> HRESULT {
      *key = self_of<KeyArgs>(a).key;
      return S_OK;
    };
    t.get_KeyEventLParam = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a,
                              INT* lparam) -> HRESULT {
      // Packs the status the way a key message's lparam is laid out: repeat count at the bottom,
      // scan code from bit 16, "was down" in bit 30 and "released" in bit 31. Scan code 0x1E
      // pressed once gives 0x001E0001, and its release gives 0xC01E0001.
      const auto& status = self_of<KeyArgs>(a).status;
      *lparam = static_cast<INT>(status.RepeatCount | (status.ScanCode << 16) |
                                 (status.WasKeyDown ? 1u << 30 : 0u) |
                                 (status.IsKeyReleased ? 1u << 31 : 0u));
      return S_OK;
    };
    t.get_PhysicalKeyStatus = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a,
                                 COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) -> HRESULT {
      *status = self_of<KeyArgs>(a).status;
      return S_OK;
    };
    t.get_Handled = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a, BOOL* handled) -> HRESULT {
      *handled = self_of<KeyArgs>(a).handled;
      return S_OK;
    };
    // Several handlers share one set of arguments, so the last value written is what the test
    // sees.
    t.put_Handled = [](ICoreWebView2AcceleratorKeyPressedEventArgs* a, BOOL handled) -> HRESULT {
      self_of<KeyArgs>(a).handled = handled;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// The functions of the controller that the program uses. Setters store their value in the record,
// where the newest replaces the one before, while focus and parent moves are counted.
const ICoreWebView2Controller4Vtbl* controller_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2Controller4Vtbl, Controller>();
    t.put_Bounds = [](ICoreWebView2Controller4* c, RECT bounds) -> HRESULT {
      controller_of(c).record.bounds = bounds;
      return S_OK;
    };
    t.put_ZoomFactor = [](ICoreWebView2Controller4* c, double factor) -> HRESULT {
      // Stores the factor without raising ZoomFactorChanged. A test that wants the event calls
      // zoom_changed.
      controller_of(c).record.zoom = factor;
      return S_OK;
    };
    t.get_ZoomFactor = [](ICoreWebView2Controller4* c, double* factor) -> HRESULT {
      *factor = controller_of(c).record.zoom;
      return S_OK;
    };
    t.add_ZoomFactorChanged = [](ICoreWebView2Controller4* c,
                                 ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
      return add_controller_handler(c, "ZoomFactorChanged", handler, token);
    };
    t.add_AcceleratorKeyPressed = [](ICoreWebView2Controller4* c,
                                     ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                     EventRegistrationToken* token) -> HRESULT {
      return add_controller_handler(c, "AcceleratorKeyPressed", handler, token);
    };
    t.put_IsVisible = [](ICoreWebView2Controller4* c, BOOL visible) -> HRESULT {
      controller_of(c).record.visible = visible != FALSE;
      return S_OK;
    };
    t.MoveFocus = [](ICoreWebView2Controller4* c, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
      // Counts the request and leaves the real focus alone; GotFocus is not raised either, since
      // focus_changed is the function for that.
      controller_of(c).record.focus_moves++;
      return S_OK;
    };
    t.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4* c) -> HRESULT {
      controller_of(c).record.parent_moves++;
      return S_OK;
    };
    t.add_GotFocus = [](ICoreWebView2Controller4* c, ICoreWebView2FocusChangedEventHandler* handler,
                        EventRegistrationToken* token) -> HRESULT {
      handler->lpVtbl->AddRef(handler);
      // The key has to match the one in focus_changed, which picks "GotFocus" or "LostFocus" by
      // its flag.
      auto& added = controller_of(c).handlers["GotFocus"];
      added.push_back(reinterpret_cast<IUnknown*>(handler));
      controller_of(c).record.handlers["GotFocus"]++;
      token->value = static_cast<__int64>(added.size());
      return S_OK;
    };
    t.add_LostFocus = [](ICoreWebView2Controller4* c, ICoreWebView2FocusChangedEventHandler* handler,
                         EventRegistrationToken* token) -> HRESULT {
      handler->lpVtbl->AddRef(handler);
      auto& added = controller_of(c).handlers["LostFocus"];
      added.push_back(reinterpret_cast<IUnknown*>(handler));
      controller_of(c).record.handlers["LostFocus"]++;
      token->value = static_cast<__int64>(added.size());
      return S_OK;
    };
    t.Close = [](ICoreWebView2Controller4* c) -> HRESULT {
      // Only marks the controller. The view, its handlers and the record stay in place, so a test
      // can still inspect them, or raise events that arrive after the program closed the view.
      controller_of(c).record.closed = true;
      return S_OK;
    };
    t.get_CoreWebView2 = [](ICoreWebView2Controller4* c, ICoreWebView2** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2*>(&controller_of(c).view);
      return S_OK;
    };
    t.put_AllowExternalDrop = [](ICoreWebView2Controller4* c, BOOL allow) -> HRESULT {
      controller_of(c).record.allow_external_drop = allow != FALSE;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

}  // namespace

// ---- the environment ---------------------------------------------------------------------------

struct Environment {
  // First member, so that the address of the environment is also its interface pointer, which
  // environment_interface depends on.
  const ICoreWebView2EnvironmentVtbl* lpVtbl;
  std::vector<const IID*> iids{&IID_ICoreWebView2Environment};
  // Read when a controller is requested. S_OK means that creation succeeds.
  HRESULT controller_failure = S_OK;
  HRESULT script_failure = S_OK;  // what the completions of added scripts say from now on
  HRESULT devtools_failure = S_OK;  // and those of DevTools calls
  // Views point at this map and do not copy it, so an answer set later also applies to views that
  // already exist.
  std::map<std::wstring, std::pair<HRESULT, std::wstring>> devtools_answers;  // by method
  std::deque<Controller> controllers;  // never moved once made
  // The program gets pointers to these and passes them back through put_Response, so they are kept
  // for the life of the environment; a deque does not move them as it grows.
  std::deque<ResponseObject> responses;
  // The script dialogs and permission requests raised so far: the program may hold their
  // arguments past the event.
  std::deque<FlagArgs> dialogs;
  // A request's position here is the number request_permission returns, so entries are not
  // removed.
  std::deque<FlagArgs> permissions;
  // Main-frame navigations the program cancelled, by view and id, whose completion is due.
  std::deque<std::pair<int, std::uint64_t>> cancelled;
};

namespace {

const ICoreWebView2EnvironmentVtbl* environment_table() {
  static const auto table = [] {
    auto t = base_table<ICoreWebView2EnvironmentVtbl, Environment>();
    t.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment* e, HWND,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
      // The request itself succeeds in both cases below; success or failure of the creation is
      // reported to the handler alone.
      auto& environment = self_of<Environment>(e);
      // As the runtime does: the controller comes later, through the window messages.
      handler->lpVtbl->AddRef(handler);
      if (FAILED(environment.controller_failure)) {
        // Copied into the completion, so a change through fail_controllers after this call does
        // not affect the pending answer.
        const HRESULT failure = environment.controller_failure;
        post_completion([handler, failure] {
          handler->lpVtbl->Invoke(handler, failure, nullptr);
          handler->lpVtbl->Release(handler);
        });
        // No controller is added on this path, so view_count does not grow for a failed creation.
        return S_OK;
      }
      // The reference is captured by the completion below and by the pointers set next. Both need
      // the element to stay put, which the deque grants when further controllers are appended.
      Controller& made = environment.controllers.emplace_back();
      made.lpVtbl = controller_table();
      made.view.lpVtbl = view_table();
      made.view.record = &made.record;
      // Both failure results are taken over here. From then on fail_devtools updates existing
      // views as well, while fail_scripts affects only views made afterwards.
      made.view.script_result = environment.script_failure;
      made.view.devtools_result = environment.devtools_failure;
      made.view.devtools_answers = &environment.devtools_answers;
      made.view.settings.lpVtbl = settings_table();
      made.view.settings.record = &made.record;
      // The controller is already in the deque at this point, so view_count and record() include
      // it before the program has received it. The environment must still exist when this
      // completion runs.
      post_completion([handler, &made] {
        handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(&made));
        handler->lpVtbl->Release(handler);
      });
      return S_OK;
    };
    t.CreateWebResourceResponse = [](ICoreWebView2Environment* e, IStream* content, int status,
                                     LPCWSTR reason, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** out) -> HRESULT {
      // Stores the whole response as plain data. Status, reason and headers are kept as passed,
      // without any parsing.
      auto& made = self_of<Environment>(e).responses.emplace_back();
      // The table is made once, by a lambda called on the spot; its static local outlives the
      // call, so later responses share it.
      made.lpVtbl = [] {
        static const auto response_table =
            base_table<ICoreWebView2WebResourceResponseVtbl, ResponseObject>();
        return &response_table;
      }();
      made.response.status = status;
      made.response.reason = reason;
      made.response.headers = headers;
      if (content != nullptr) {
        char buffer[4096];
        ULONG read = 0;
        // Reads from the stream's current position until a read fails or brings nothing. A body of
        // 5000 bytes arrives as 4096, then 904, then 0. The 0 is needed as an end mark because a
        // stream at its end may still report success. A null stream leaves the body empty.
        while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &read)) &&
               read > 0) {
          made.response.body.append(buffer, read);
        }
      }
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(&made);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// `at` throws std::out_of_range for an index without a view. A negative index becomes a very large
// number in the cast and is refused the same way.
View& view_at(Environment& environment, int index) {
  return environment.controllers.at(static_cast<std::size_t>(index)).view;
}

// The view's address is its interface pointer, and handlers receive it as the sender of the event.
ICoreWebView2* sender_of(View& view) { return reinterpret_cast<ICoreWebView2*>(&view); }

// Calls every handler of the event with the arguments.
template <class Handler, class Args>
void raise(View& view, const char* event, Args* args) {
  // Without a subscription the event goes nowhere and the arguments keep their initial values, so
  // the functions below then report "not cancelled" or "not handled".
  const auto found = view.handlers.find(event);
  if (found == view.handlers.end()) return;
  // A copy, so that a handler may subscribe further handlers during the event without disturbing
  // this loop.
  const std::vector<IUnknown*> handlers = found->second;
  for (IUnknown* unknown : handlers) {
    // The cast relies on `event` and `Handler` belonging together, as they do in the QV_ADD list.
    auto* handler = reinterpret_cast<Handler*>(unknown);
    handler->lpVtbl->Invoke(handler, sender_of(view), args);
  }
}

// Raises an event that the program answers with one flag, and returns that flag. The arguments
// live on the stack, so the answer must be given before the handler returns and the program must
// not use the arguments afterwards.
template <class Table, class Interface, class Handler>
bool raise_flag(Environment& environment, int index, const char* event, const IID& iid,
                bool by_cancel, const std::wstring& uri = {}) {
  FlagArgs args;
  args.lpVtbl = flag_table<Table, Interface>(by_cancel);
  // The interface id is supplied by the caller since this record type serves many events; a query
  // for another interface, apart from IUnknown, is refused.
  args.iids = {&iid};
  args.uri = uri;
  raise<Handler>(view_at(environment, index), event, reinterpret_cast<Interface*>(&args));
  return args.flag != FALSE;
}

}  // namespace

// The table has to be set before the program sees the object, as any call goes through it. The
// caller holds the environment, and with it every view and response, through the shared pointer.
std::shared_ptr<Environment> make_environment() {
  auto environment = std::make_shared<Environment>();
  environment->lpVtbl = environment_table();
  return environment;
}

// The result is a borrowed pointer: it is valid as long as the environment is, and AddRef on it
// does not extend that.
void* environment_interface(Environment& environment) { return &environment; }

// Applies to controllers requested from now on. Passing S_OK lets later creations succeed again.
void fail_controllers(Environment& environment, HRESULT result) {
  environment.controller_failure = result;
}

// Takes effect for views created after the call, because each view copies the value when it is
// made.
void fail_scripts(Environment& environment, HRESULT result) { environment.script_failure = result; }

// Changes the default for new views and for existing ones alike. Methods with an answer set
// through answer_devtools keep that answer.
void fail_devtools(Environment& environment, HRESULT result) {
  environment.devtools_failure = result;
  for (Controller& controller : environment.controllers) controller.view.devtools_result = result;
}

// Sets the answer for one method on all views of the environment; a second call for the same
// method replaces the first.
void answer_devtools(Environment& environment, const std::wstring& method, HRESULT result,
                     const std::wstring& json) {
  environment.devtools_answers[method] = {result, json};
}

// Handles the fake's own messages until none is left. Completions posted while others run are
// handled in the same call, so a chain such as controller, then scripts, then navigation can
// finish in one go. It must run on the thread that owns the completion window; messages of other
// windows are left in the queue.
void deliver_completions() {
  MSG message;
  while (PeekMessageW(&message, completion_window(), 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Counts the controllers made so far, closed ones included. Views are numbered in order of
// creation, so the newest has the index view_count minus one.
int view_count(const Environment& environment) {
  return static_cast<int>(environment.controllers.size());
}

// The reference stays valid when more views are created, so a test can hold it and watch the
// values change.
ViewRecord& record(Environment& environment, int view) {
  return environment.controllers.at(static_cast<std::size_t>(view)).record;
}

// Raises the start of a navigation in the main frame or in a subframe, which are separate events
// with the same argument type, and returns whether the program cancelled it. The id links it with
// the content loading and completion that the test raises later.
bool navigation_starting(Environment& environment, int index, const std::wstring& uri,
                         bool redirect, bool frame, std::uint64_t id) {
  NavigationArgs args;
  args.lpVtbl = navigation_table();
  args.uri = uri;
  args.redirect = redirect ? TRUE : FALSE;
  args.id = id;
  raise<ICoreWebView2NavigationStartingEventHandler>(
      view_at(environment, index), frame ? "FrameNavigationStarting" : "NavigationStarting",
      reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(&args));
  // As the runtime does: a cancelled navigation of the main frame completes later, with
  // OPERATION_CANCELED.
  if (args.cancel != FALSE && !frame) environment.cancelled.emplace_back(index, id);
  // The completion of a cancelled navigation is not raised here but only queued, so a test decides
  // with deliver_cancellations when the program hears of it.
  return args.cancel != FALSE;
}

void deliver_cancellations(Environment& environment) {
  while (!environment.cancelled.empty()) {
    // Taken out of the queue before the event is raised. A handler may start something that
    // cancels another navigation; that entry is appended and handled by the same loop.
    const auto [index, id] = environment.cancelled.front();
    environment.cancelled.pop_front();
    navigation_completed(environment, index, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                         id);
  }
}

void content_loading(Environment& environment, int index, const std::wstring& uri,
                     bool error_page, std::uint64_t id) {
  // Acts out the making of a new document. The address, the settings and the scripts are fixed
  // first and the handlers run last, so they read the new address, and what they change counts
  // only for the next document.
  View& view = view_at(environment, index);
  view.source = uri;
  // A snapshot of the settings this document is made with, one entry per document, since the
  // record's own map goes on changing.
  view.record->document_settings.push_back(view.record->settings);
  // The scripts added and not removed by the time the document is made.
  std::vector<std::wstring> in_place;
  const auto& removed = view.record->removed_scripts;
  // Rebuilds each script's id from its position and leaves out the removed ones: with three
  // scripts added and "script-1" removed, the document gets the first and the third, in the order
  // they were added.
  for (std::size_t i = 0; i < view.record->document_scripts.size(); ++i) {
    if (std::find(removed.begin(), removed.end(), script_id(i)) == removed.end()) {
      in_place.push_back(view.record->document_scripts[i]);
    }
  }
  view.record->document_scripts_made_with.push_back(std::move(in_place));
  ContentLoadingArgs args;
  args.lpVtbl = content_loading_table();
  args.error_page = error_page ? TRUE : FALSE;
  args.id = id;
  raise<ICoreWebView2ContentLoadingEventHandler>(
      view, "ContentLoading", reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(&args));
}

void navigation_completed(Environment& environment, int index, bool success,
                          int web_error_status, std::uint64_t id) {
  // Raises the end of a navigation. It touches neither the address nor the record, so it can be
  // called for a navigation whose content never loaded, as deliver_cancellations does.
  CompletedArgs args;
  args.lpVtbl = completed_table();
  args.success = success ? TRUE : FALSE;
  // The status is passed as a plain number and is handed on even when `success` is true.
  args.status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_status);
  args.id = id;
  raise<ICoreWebView2NavigationCompletedEventHandler>(
      view_at(environment, index), "NavigationCompleted",
      reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(&args));
}

void web_message(Environment& environment, int index, const std::wstring& source,
                 const std::wstring& json) {
  // Raises a message from a page. `json` has to be the JSON form of the message, so a text message
  // needs its quotation marks included.
  MessageArgs args;
  args.lpVtbl = message_table();
  args.source = source;
  args.json = json;
  raise<ICoreWebView2WebMessageReceivedEventHandler>(
      view_at(environment, index), "WebMessageReceived",
      reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(&args));
}

void attach_target(Environment& environment, int index, const std::wstring& session,
                   const std::wstring& type) {
  DevToolsArgs args;
  args.lpVtbl = devtools_args_table();
  // Builds the event's parameters by joining strings, so the session and type must contain nothing
  // that JSON would have to escape. Session "S1" gives the sessionId "S1" and the targetId "T-S1".
  args.json = L"{\"sessionId\":\"" + session + L"\",\"targetInfo\":{\"targetId\":\"T-" +
              session + L"\",\"type\":\"" + type + L"\",\"url\":\"\"},"
              L"\"waitingForDebugger\":true}";
  // Reaches handlers added through a receiver for Target.attachedToTarget, whose key carries the
  // same "DevTools:" prefix.
  raise<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
      view_at(environment, index), "DevTools:Target.attachedToTarget",
      reinterpret_cast<ICoreWebView2DevToolsProtocolEventReceivedEventArgs*>(&args));
}

// True if the program marked the request as handled. Here `false` selects the table whose flag is
// put_Handled.
bool new_window(Environment& environment, int view, const std::wstring& uri) {
  return raise_flag<ICoreWebView2NewWindowRequestedEventArgsVtbl,
                    ICoreWebView2NewWindowRequestedEventArgs,
                    ICoreWebView2NewWindowRequestedEventHandler>(
      environment, view, "NewWindowRequested", IID_ICoreWebView2NewWindowRequestedEventArgs,
      false, uri);
}

// True if the program cancelled the download through put_Cancel.
bool download(Environment& environment, int view) {
  return raise_flag<ICoreWebView2DownloadStartingEventArgsVtbl,
                    ICoreWebView2DownloadStartingEventArgs,
                    ICoreWebView2DownloadStartingEventHandler>(
      environment, view, "DownloadStarting", IID_ICoreWebView2DownloadStartingEventArgs, true);
}

// True if the program cancelled the launch. The uri can be read by the handler, so the answer may
// depend on the scheme.
bool external_scheme(Environment& environment, int view, const std::wstring& uri) {
  return raise_flag<ICoreWebView2LaunchingExternalUriSchemeEventArgsVtbl,
                    ICoreWebView2LaunchingExternalUriSchemeEventArgs,
                    ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
      environment, view, "LaunchingExternalUriScheme",
      IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs, true, uri);
}

// True if the program cancelled the event, in the same way as for a download.
bool save_as(Environment& environment, int view) {
  return raise_flag<ICoreWebView2SaveAsUIShowingEventArgsVtbl,
                    ICoreWebView2SaveAsUIShowingEventArgs, ICoreWebView2SaveAsUIShowingEventHandler>(
      environment, view, "SaveAsUIShowing", IID_ICoreWebView2SaveAsUIShowingEventArgs, true);
}

// True if the program cancelled the capture before it began.
bool screen_capture(Environment& environment, int view) {
  return raise_flag<ICoreWebView2ScreenCaptureStartingEventArgsVtbl,
                    ICoreWebView2ScreenCaptureStartingEventArgs,
                    ICoreWebView2ScreenCaptureStartingEventHandler>(
      environment, view, "ScreenCaptureStarting",
      IID_ICoreWebView2ScreenCaptureStartingEventArgs, true);
}

// True if the program marked the menu as handled, which in WebView2 keeps the default menu from
// appearing.
bool context_menu(Environment& environment, int view) {
  return raise_flag<ICoreWebView2ContextMenuRequestedEventArgsVtbl,
                    ICoreWebView2ContextMenuRequestedEventArgs,
                    ICoreWebView2ContextMenuRequestedEventHandler>(
      environment, view, "ContextMenuRequested", IID_ICoreWebView2ContextMenuRequestedEventArgs,
      false);
}

// Raises a permission request and returns its number, not the answer, because the program may take
// a deferral and decide later. The arguments therefore go into the environment and not on the
// stack.
int request_permission(Environment& environment, int index, int kind, const std::wstring& uri) {
  FlagArgs& args = environment.permissions.emplace_back();
  args.lpVtbl = permission_table();
  args.iids = {&IID_ICoreWebView2PermissionRequestedEventArgs,
               &IID_ICoreWebView2PermissionRequestedEventArgs2,
               &IID_ICoreWebView2PermissionRequestedEventArgs3};
  args.kind = kind;
  args.uri = uri;
  // The default state is what a test reads as long as the program has not answered.
  args.state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  raise<ICoreWebView2PermissionRequestedEventHandler>(
      view_at(environment, index), "PermissionRequested",
      reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(&args));
  // The position of the request just added, unless a handler raised another one meanwhile: the
  // first request is number 0.
  return static_cast<int>(environment.permissions.size()) - 1;
}

// A snapshot of the moment. After a deferred answer the test has to call this again with the same
// number, as an earlier result does not change.
PermissionOutcome permission_outcome(const Environment& environment, int request) {
  const FlagArgs& args = environment.permissions.at(static_cast<std::size_t>(request));
  return {args.state, args.deferred, args.completed, args.saves_in_profile};
}

// For programs that answer within the event: the state is read straight after the handlers return,
// so an answer still deferred shows as the default state.
int permission(Environment& environment, int index, int kind) {
  return permission_outcome(environment,
                            request_permission(environment, index, kind,
                                               L"https://school.example"))
      .state;
}

// Raises a script dialog and returns its number for dialog_outcome. The arguments stay in the
// environment, so the program can show its own dialog and give the answer after the event.
int open_script_dialog(Environment& environment, int index, int kind, const std::wstring& uri,
                       const std::wstring& message, const std::wstring& default_text) {
  FlagArgs& args = environment.dialogs.emplace_back();
  args.lpVtbl = dialog_table();
  args.iids = {&IID_ICoreWebView2ScriptDialogOpeningEventArgs};
  args.kind = kind;
  args.uri = uri;
  args.message = message;
  args.default_text = default_text;
  raise<ICoreWebView2ScriptDialogOpeningEventHandler>(
      view_at(environment, index), "ScriptDialogOpening",
      reinterpret_cast<ICoreWebView2ScriptDialogOpeningEventArgs*>(&args));
  return static_cast<int>(environment.dialogs.size()) - 1;
}

// Accepted without completed means that the program has called Accept but its deferral is still
// open. A test that checks a deferred dialog should look at both.
DialogOutcome dialog_outcome(const Environment& environment, int dialog) {
  const FlagArgs& args = environment.dialogs.at(static_cast<std::size_t>(dialog));
  return {args.accepted != FALSE, args.deferred, args.completed, args.result_text};
}

// True only for a dialog accepted within the event itself. One with a deferral gives false even if
// it was accepted, since its answer is not final when the handlers return.
bool script_dialog(Environment& environment, int index, int kind) {
  const int dialog = open_script_dialog(environment, index, kind, L"https://school.example/t", L"", L"");
  const DialogOutcome outcome = dialog_outcome(environment, dialog);
  return outcome.accepted && !outcome.deferred;
}

// True if the program cancelled the request for credentials.
bool basic_authentication(Environment& environment, int view, const std::wstring& uri) {
  return raise_flag<ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl,
                    ICoreWebView2BasicAuthenticationRequestedEventArgs,
                    ICoreWebView2BasicAuthenticationRequestedEventHandler>(
      environment, view, "BasicAuthenticationRequested",
      IID_ICoreWebView2BasicAuthenticationRequestedEventArgs, true, uri);
}

void focus_changed(Environment& environment, int index, bool got) {
  // Raises a focus event by hand. The two focus events have no arguments of their own, so the
  // handlers are called with null and must not read them.
  Controller& controller = environment.controllers.at(static_cast<std::size_t>(index));
  const auto found = controller.handlers.find(got ? "GotFocus" : "LostFocus");
  if (found == controller.handlers.end()) return;
  // Copied for the same reason as in raise: a handler may add to the list while it is being
  // walked.
  const std::vector<IUnknown*> handlers = found->second;
  for (IUnknown* unknown : handlers) {
    auto* handler = reinterpret_cast<ICoreWebView2FocusChangedEventHandler*>(unknown);
    handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2Controller*>(&controller),
                            nullptr);
  }
}

// Plays one key event and returns whether the program handled it. The modifiers are presented
// twice, since a handler may look at the event's status for Alt or ask Windows for the state of
// Ctrl and Alt.
bool accelerator_key(Environment& environment, int index, int kind, UINT key, bool control,
                     bool alt, bool repeat) {
  Controller& controller = environment.controllers.at(static_cast<std::size_t>(index));
  KeyArgs args;
  args.lpVtbl = key_table();
  args.kind = static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(kind);
  args.key = key;
  // The count is 1 for repeats too. What distinguishes a repeated press is WasKeyDown, set below.
  args.status.RepeatCount = 1;
  args.status.ScanCode = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // A released key was necessarily down before, so both kinds of key-up set this regardless of
  // `repeat`.
  args.status.WasKeyDown = repeat || kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ||
                                   kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
  args.status.IsKeyReleased = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ||
                              kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
  args.status.IsMenuKeyDown = alt;
  // The thread's key state holds the modifiers while the handlers run, as with a real press.
  BYTE before[256]{};
  // Saved so that the exact state can be put back after the event.
  GetKeyboardState(before);
  BYTE pressed[256];
  std::memcpy(pressed, before, sizeof pressed);
  const BYTE down = 0x80;
  // The high bit, 0x80, marks a key as down. Both the general and the left-hand code are set
  // because a handler may ask for either; without the modifier both are cleared, whatever the
  // state was before.
  pressed[VK_CONTROL] = pressed[VK_LCONTROL] = control ? down : 0;
  pressed[VK_MENU] = pressed[VK_LMENU] = alt ? down : 0;
  SetKeyboardState(pressed);
  raise_on_controller<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      controller, "AcceleratorKeyPressed",
      reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(&args));
  // Restored so that the simulated modifiers do not leak into later events on this thread.
  SetKeyboardState(before);
  return args.handled != FALSE;
}

void zoom_changed(Environment& environment, int index, double factor) {
  Controller& controller = environment.controllers.at(static_cast<std::size_t>(index));
  // Stored before the handlers run, since they learn the new factor by calling get_ZoomFactor and
  // would otherwise read the old one.
  controller.record.zoom = factor;
  // This event has no arguments. The null is cast to IUnknown* because the template deduces the
  // argument type from it, and a bare nullptr has none that fits.
  raise_on_controller<ICoreWebView2ZoomFactorChangedEventHandler>(controller, "ZoomFactorChanged",
                                                                  static_cast<IUnknown*>(nullptr));
}

// Raises the failure of a browser process. The event has no answer, so nothing is returned; what
// the program does about it shows in the record, for example as a reload.
void process_failed(Environment& environment, int index, int kind) {
  FlagArgs args;
  args.lpVtbl = process_table();
  args.iids = {&IID_ICoreWebView2ProcessFailedEventArgs};
  args.kind = kind;
  raise<ICoreWebView2ProcessFailedEventHandler>(
      view_at(environment, index), "ProcessFailed",
      reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(&args));
}

Response resource_request(Environment& environment, int index, const std::wstring& uri,
                          std::map<std::wstring, std::wstring> headers) {
  // Header names compare without regard to case, as HTTP has them.
  static const auto find = [](std::map<std::wstring, std::wstring>& map, LPCWSTR name) {
    // A linear search, because the map's order depends on case: "accept" finds an entry stored as
    // "Accept".
    return std::find_if(map.begin(), map.end(),
                        [&](const auto& entry) { return _wcsicmp(entry.first.c_str(), name) == 0; });
  };
  // The lambdas can use `find` without capturing it because it is a static local, and they must
  // stay free of captures to fit into the table.
  static const auto headers_table = [] {
    auto t = base_table<ICoreWebView2HttpRequestHeadersVtbl, RequestHeaders>();
    t.GetHeader = [](ICoreWebView2HttpRequestHeaders* h, LPCWSTR name, LPWSTR* value) -> HRESULT {
      auto& map = self_of<RequestHeaders>(h).headers;
      const auto found = find(map, name);
      // A missing header is reported as an error and the out pointer is left as it was, so the
      // program has to check the result before it uses or frees the value.
      if (found == map.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      *value = copy(found->second);
      return S_OK;
    };
    t.Contains = [](ICoreWebView2HttpRequestHeaders* h, LPCWSTR name, BOOL* out) -> HRESULT {
      auto& map = self_of<RequestHeaders>(h).headers;
      *out = find(map, name) != map.end();
      return S_OK;
    };
    t.SetHeader = [](ICoreWebView2HttpRequestHeaders* h, LPCWSTR name, LPCWSTR value) -> HRESULT {
      auto& map = self_of<RequestHeaders>(h).headers;
      // An entry with another spelling is removed first. Setting "Accept" over an existing
      // "accept" would otherwise leave both in the map.
      if (const auto found = find(map, name); found != map.end()) map.erase(found);
      map[name] = value;
      return S_OK;
    };
    t.RemoveHeader = [](ICoreWebView2HttpRequestHeaders* h, LPCWSTR name) -> HRESULT {
      auto& map = self_of<RequestHeaders>(h).headers;
      // Removing a header that is not there also succeeds.
      if (const auto found = find(map, name); found != map.end()) map.erase(found);
      return S_OK;
    };
    return t;
  }();
  static const auto request_table = [] {
    auto t = base_table<ICoreWebView2WebResourceRequestVtbl, Request>();
    t.get_Uri = [](ICoreWebView2WebResourceRequest* r, LPWSTR* out) -> HRESULT {
      *out = copy(self_of<Request>(r).uri);
      return S_OK;
    };
    t.get_Headers = [](ICoreWebView2WebResourceRequest* r,
                       ICoreWebView2HttpRequestHeaders** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(self_of<Request>(r).headers);
      return S_OK;
    };
    return t;
  }();
  // The headers, the request and the arguments are locals linked by pointers. They are valid
  // during the raise below, so the program must finish with the request inside its handler.
  RequestHeaders request_headers;
  request_headers.lpVtbl = &headers_table;
  request_headers.headers = std::move(headers);
  static const auto args_table = [] {
    auto t = base_table<ICoreWebView2WebResourceRequestedEventArgsVtbl, ResourceArgs>();
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* a,
                       ICoreWebView2WebResourceRequest** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(self_of<ResourceArgs>(a).request);
      return S_OK;
    };
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* a,
                        ICoreWebView2WebResourceResponse* response) -> HRESULT {
      // Keeps a pointer and makes no copy; the response itself is owned by the environment that
      // made it. A second call replaces the first response.
      self_of<ResourceArgs>(a).response = &self_of<ResponseObject>(response);
      return S_OK;
    };
    return t;
  }();
  Request request;
  request.lpVtbl = &request_table;
  request.uri = uri;
  request.headers = &request_headers;
  ResourceArgs args;
  args.lpVtbl = &args_table;
  args.request = &request;
  raise<ICoreWebView2WebResourceRequestedEventHandler>(
      view_at(environment, index), "WebResourceRequested",
      reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(&args));
  // The program let the request pass. The headers are returned as the handlers left them, which
  // lets a test check what would have been sent.
  if (args.response == nullptr) {
    Response unanswered;
    unanswered.request_headers = request_headers.headers;
    return unanswered;
  }
  // A copy, so that the answered flag and the request headers of this call do not end up in the
  // stored response, which the program might use again.
  Response answered = args.response->response;
  answered.answered = true;
  answered.request_headers = request_headers.headers;
  return answered;
}

}  // namespace qv::fake
