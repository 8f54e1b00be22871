// Nothing the engine would open over the kiosk opens: a page, a frame in it, the built-in PDF
// viewer or a key may ask, and the answer is always no.
#include "platform/linux/kiosk/view_handlers.h"

namespace qv::gtk {
namespace {

// <input type=file>: the system's file chooser would cover the kiosk and browse the disk.
// The input gets no file.
gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

// window.print(), the PDF viewer's print button: no print dialog, nothing printed or saved.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// <input type=color>: no colour chooser window; the input keeps its value.
gboolean on_color_chooser(WebKitWebView*, WebKitColorChooserRequest* request, GdkRectangle*,
                          gpointer) {
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

// An element's full screen may fill its view, but never changes the kiosk window's own state:
// leaving it would otherwise take the window out of full screen.
gboolean on_fullscreen_change(WebKitWebView*, gpointer) { return TRUE; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

}  // namespace

void refuse_native_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(on_color_chooser), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_fullscreen_change), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_fullscreen_change), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace qv::gtk
