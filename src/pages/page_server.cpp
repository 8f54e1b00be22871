// Placeholder: the local page handler answers not found until the pages are built.
#include "pages/page_server.h"

#include "embedded/bar_html.h"
#include "embedded/connect_html.h"
#include "embedded/setup_html.h"
#include "embedded/style_css.h"

namespace qv {

PageTemplates embedded_templates() {
  return {embedded::bar_html(), embedded::connect_html(), embedded::setup_html(),
          embedded::style_css()};
}

PageResponse serve_local_page(SharedState&, std::string_view, const PageTemplates&) {
  return {404, {}, "not found"};
}

std::string fill_style(std::string_view page, std::string_view) { return std::string(page); }

std::string fill_config(std::string_view page, const nlohmann::json&) { return std::string(page); }

}  // namespace qv
