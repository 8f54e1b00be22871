/*
 * Finds the folder that holds the extension library once, when the handler is connected, and keeps
 * it with the shared app state for that handler. Each time the context announces a new web
 * process, the handler reads the configuration afresh and hands over either the portal, key and
 * bar address or an empty tuple. The connection has to exist before the first web process starts,
 * or that process gets neither.
 */
#include "platform/linux/kiosk/request_hash.h"

#include "app/local_pages.h"
#include "base/os.h"

namespace qv::gtk {
namespace {

constexpr const char* extension_file = "libqv_request_hash.so";

// Owned by the signal connection, whose destroy notify deletes it; an empty folder means no
// extension was found.
struct Signer {
  std::shared_ptr<AppState> app;
  std::string folder;
};

bool holds_extension(const std::string& folder) {
  return g_file_test(os::join_path(folder, extension_file).c_str(), G_FILE_TEST_IS_REGULAR);
}

// Emitted as each web process starts: what it gets is read from the state of that moment.
void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
  const auto& signer = *static_cast<const Signer*>(data);
  const auto& config = signer.app->config;
  // The context keeps a directory set for an earlier process, so the empty tuple is what replaces
  // the old key.
  if (!config || !config->portal_key || signer.folder.empty()) {
    // A process started after a change to no key gets nothing to sign with.
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                    g_variant_new("()"));
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, signer.folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(sss)", config->portal.c_str(), config->portal_key->c_str(),
                             (std::string(linux_origin) + std::string(bar_path)).c_str()));
}

}  // namespace

std::optional<std::string> web_extensions_folder() {
  gchar* link = g_file_read_link("/proc/self/exe", nullptr);
  if (link == nullptr) return std::nullopt;
  const std::string bin = os::parent_path(link);
  g_free(link);
  // For /opt/qv/bin/app this tries /opt/qv/bin/web-extensions, then
  // /opt/qv/lib/quorvane-exam/web-extensions.
  for (const std::string& folder :
       {os::join_path(bin, "web-extensions"),
        os::join_path(os::parent_path(bin), "lib/quorvane-exam/web-extensions")}) {
    if (holds_extension(folder)) return folder;
  }
  return std::nullopt;
}

Result<void> sign_portal_requests(WebKitWebContext* context, std::shared_ptr<AppState> app) {
  auto folder = web_extensions_folder();
  // Without a key at this moment, a missing library is no error and the handler is still
  // connected.
  if (!folder && app->config && app->config->portal_key) {
    return fail("WebKit: the module that signs the portal's requests (" +
                std::string(extension_file) + ") is missing.");
  }
  g_signal_connect_data(
      context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions),
      new Signer{std::move(app), folder.value_or("")},
      [](gpointer p, GClosure*) { delete static_cast<Signer*>(p); }, GConnectFlags{});
  return {};
}

}  // namespace qv::gtk
