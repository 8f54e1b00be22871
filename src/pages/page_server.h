#pragma once
// The local page handler: answers every request a view makes to the local pages origin.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_event.h"
#include "app/app_state.h"

namespace qv {

// The page templates and the shared style sheet.
struct PageTemplates {
  std::string_view bar;
  std::string_view connect;
  std::string_view setup;
  std::string_view style;
  std::string_view elsewhere;
};

// The templates built into the program from src/pages.
PageTemplates embedded_templates();

struct PageResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers a request that `view` makes for `uri` (a full address such as
// "qvexam://localhost/bar?x", or a bare path). The bar view gets "/bar"; the portal view gets
// "/connect", "/setup" before any configuration or at the one-time address of a change of
// school, and "/elsewhere" while the kiosk's trip to the portal is sent elsewhere. Called by the views between steps; it only reads the state the steps work on.
PageResponse serve_local_page(const AppState& app, View view, std::string_view uri,
                              const PageTemplates& templates);

// Every "__STYLE__" in the template replaced by the style sheet, in one pass.
std::string fill_style(std::string_view page, std::string_view style);

// Every "__CONFIG__" replaced by the object's compact JSON with <, > and & escaped.
std::string fill_config(std::string_view page, const nlohmann::json& object);

}  // namespace qv
