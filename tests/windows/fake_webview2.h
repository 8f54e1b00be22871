#pragma once
// One fake of the WebView2 interfaces the program uses: an environment whose controllers,
// views and settings record what the program asks, and which raises the events a page would
// (in the order a page would) and hands back what the program's handlers answered.
// The interfaces cross this header as void* (the fake is compiled with WebView2's C interfaces
// and the program with its C++ ones; the objects are the same).
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::fake {

// What the program asked of one view (its controller, core and settings).
struct ViewRecord {
  std::vector<std::wstring> navigations;       // Navigate
  std::vector<std::wstring> executed;          // ExecuteScript
  std::vector<std::wstring> document_scripts;  // AddScriptToExecuteOnDocumentCreated
  std::vector<std::wstring> removed_scripts;   // RemoveScriptToExecuteOnDocumentCreated (ids)
  // The document scripts in place (added, not removed) as each document of the main frame was
  // made, in order.
  std::vector<std::vector<std::wstring>> document_scripts_made_with;
  double zoom = 1.0;                           // the view's ZoomFactor now
  int scripts_confirmed = 0;                   // of those, confirmed to the program so far
  std::vector<int> confirmed_at_navigation;    // scripts_confirmed at each Navigate
  std::vector<std::wstring> resource_filters;  // "{uri} {context} {source kinds}"
  // "{method} {parameters}" on the top page's session, "{session}: {method} {parameters}" on
  // another.
  std::vector<std::wstring> devtools_calls;
  std::map<std::string, long> settings;        // the last value put, by property name
  // The settings each document of the main frame was made with, in order: as the runtime has
  // it, a setting put while a document shows applies from the next document on.
  std::vector<std::map<std::string, long>> document_settings;
  std::map<std::string, int> handlers;         // event name -> handlers added
  RECT bounds{};
  bool visible = false;
  bool allow_external_drop = true;
  bool muted = false;  // IsMuted
  int reloads = 0;  // Reload
  int focus_moves = 0;
  int parent_moves = 0;  // NotifyParentWindowPositionChanged
  bool closed = false;
};

// What the program's web resource handler put as the response, if anything, and the request's
// headers as it left them (name as set -> value).
struct Response {
  bool answered = false;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
  std::map<std::wstring, std::wstring> request_headers;
};

struct Environment;

std::shared_ptr<Environment> make_environment();
// ICoreWebView2Environment*, without a reference of its own.
void* environment_interface(Environment& environment);
// The controller creation fails with this code from now on (0: succeeds).
void fail_controllers(Environment& environment, HRESULT result);

// The completions of scripts added from now on say this code (S_OK: added).
void fail_scripts(Environment& environment, HRESULT result);
// The answers of DevTools calls made from now on say this code (S_OK: done).
void fail_devtools(Environment& environment, HRESULT result);
// Calls of the DevTools method made from now on, on any session, are answered with this code
// and this answer (the protocol's result object, or its error object on a failure).
void answer_devtools(Environment& environment, const std::wstring& method, HRESULT result,
                     const std::wstring& json);
// Delivers the completions posted so far (scripts added to new documents), as the runtime does
// through the thread's window messages.
void deliver_completions();

// The id the runtime gives the view's document script added `index`-th (from 0).
std::wstring script_id(std::size_t index);

// Every controller made so far, in order; closed ones included.
int view_count(const Environment& environment);
ViewRecord& record(Environment& environment, int view);

// The main frame's (or a frame's) navigation starts: true when the program cancelled it. A
// cancelled navigation of the main frame completes (OPERATION_CANCELED) when
// deliver_cancellations is called, never inside this call, as the runtime has it.
bool navigation_starting(Environment& environment, int view, const std::wstring& uri,
                         bool redirect, bool frame, std::uint64_t id);
// The main frame shows the document at `uri` (the view's source from then on).
void deliver_cancellations(Environment& environment);
void content_loading(Environment& environment, int view, const std::wstring& uri,
                     bool error_page, std::uint64_t id);
void navigation_completed(Environment& environment, int view, bool success, int web_error_status,
                          std::uint64_t id);
// The top document at `source` posted a message (its JSON form).
void web_message(Environment& environment, int view, const std::wstring& source,
                 const std::wstring& json);

// The engine attached a target (a frame of another site: "iframe"; a worker: "worker"), paused,
// to the view's DevTools session `session` names.
void attach_target(Environment& environment, int view, const std::wstring& session,
                   const std::wstring& type);

// Each gives what the program's handler set: handled or cancelled (true), a permission state,
// an accepted dialog.
bool new_window(Environment& environment, int view, const std::wstring& uri);
bool download(Environment& environment, int view);
// The state the program put at once (a request from https://school.example).
int permission(Environment& environment, int view, int kind);
// A page at `uri` asks for the permission: its number, for what became of it.
int request_permission(Environment& environment, int view, int kind, const std::wstring& uri);
struct PermissionOutcome {
  int state = 0;
  bool deferred = false;   // the program took the deferral
  bool completed = false;  // and completed it
  bool saves_in_profile = true;  // the answer is kept in the profile for later requests
};
PermissionOutcome permission_outcome(const Environment& environment, int request);
bool external_scheme(Environment& environment, int view, const std::wstring& uri);
bool save_as(Environment& environment, int view);
bool screen_capture(Environment& environment, int view);
bool context_menu(Environment& environment, int view);
// Accepted at once, with no deferral taken.
bool script_dialog(Environment& environment, int view, int kind);
// A script dialog from the page at `uri`; gives its number for dialog_outcome. Its arguments
// live as long as the environment, so a deferred answer is read when the program completes it.
int open_script_dialog(Environment& environment, int view, int kind, const std::wstring& uri,
                       const std::wstring& message, const std::wstring& default_text);
struct DialogOutcome {
  bool accepted = false;
  bool deferred = false;   // the program took the deferral
  bool completed = false;  // and completed it
  std::wstring result_text;
};
DialogOutcome dialog_outcome(const Environment& environment, int dialog);
// An HTTP authentication challenge from `uri`: true when the program cancelled it.
bool basic_authentication(Environment& environment, int view, const std::wstring& uri);
// The view's controller got (true) or lost the keyboard focus.
void focus_changed(Environment& environment, int view, bool got);
void process_failed(Environment& environment, int view, int kind);
// A key event of the view's controller (a COREWEBVIEW2_KEY_EVENT_KIND) for the virtual key,
// with Ctrl and Alt held or not (the thread's key state says so while the handlers run);
// `repeat`: the keyboard's repeat of a held key. True when the program marked it handled.
bool accelerator_key(Environment& environment, int view, int kind, UINT key, bool control,
                     bool alt, bool repeat);
// The view's zoom factor changed other than through the program (a site's zoom the engine
// brings back on a navigation), and the view's ZoomFactorChanged is raised.
void zoom_changed(Environment& environment, int view, double factor);
// A request of the view, from any source kind, arriving with `headers` (a redirect's next leg
// arrives with those of the leg before).
Response resource_request(Environment& environment, int view, const std::wstring& uri,
                          std::map<std::wstring, std::wstring> headers = {});

}  // namespace qv::fake
