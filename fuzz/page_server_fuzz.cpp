// The local page handler for any request address and any application state.
//
// Input, one field a line: the request address; flags ("c" set up, "p" the setup page
// permitted at the request address, "s" setup served, "t" pending target, "u" last address,
// "v" asked by the bar view); the portal address; the pending target; the last address; then
// the held ids, one a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "pages/page_server.h"

namespace {

std::size_t count_of(std::string_view text, char c) {
  return static_cast<std::size_t>(std::ranges::count(text, c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const auto lines = fuzz::lines_of(data, size);
  const std::string_view uri = fuzz::field(lines, 0);
  const std::string_view flags = fuzz::field(lines, 1);
  const auto flag = [&](char c) { return flags.find(c) != std::string_view::npos; };

  AppState app;
  if (flag('c')) {
    app.config = Config{"school", std::string(fuzz::field(lines, 2)), std::string(32, 'a'),
                        std::string(64, 'b')};
  }
  if (flag('p')) app.setup_permission = SetupPermission{std::string(uri)};
  if (flag('s')) app.portal_navigation = HostNavigation{std::string(uri)};
  if (flag('t')) app.pending_target = std::string(fuzz::field(lines, 3));
  if (flag('u')) app.state.last_url = std::string(fuzz::field(lines, 4));
  for (std::size_t i = 5; i < lines.size(); ++i) app.state.held.emplace_back(lines[i]);

  static const PageTemplates templates = embedded_templates();
  // Markup in a page comes only from its template and the style sheet: values from the state
  // reach the page escaped, so they can never add a "<".
  static const std::size_t markup[] = {
      count_of(fill_style(templates.bar, templates.style), '<'),
      count_of(fill_style(templates.connect, templates.style), '<'),
      count_of(fill_style(templates.setup, templates.style), '<')};

  const View view = flag('v') ? View::Bar : View::Portal;
  const PageResponse response = serve_local_page(app, view, uri, templates);
  if (response.status == 404) {
    QV_FUZZ_CHECK(response.headers.empty());
    QV_FUZZ_CHECK(response.body == "not found");
    return 0;
  }
  QV_FUZZ_CHECK(response.status == 200);
  QV_FUZZ_CHECK(response.headers.size() == 2);
  QV_FUZZ_CHECK(response.headers[0].first == "content-type");
  QV_FUZZ_CHECK(response.headers[1] ==
                (std::pair<std::string, std::string>{"cache-control", "no-store"}));
  QV_FUZZ_CHECK(std::ranges::find(markup, count_of(response.body, '<')) != std::end(markup));
  // The bar view is served the bar page only.
  if (view == View::Bar) QV_FUZZ_CHECK(response.body.find("id=\"invig\"") != std::string::npos);
  return 0;
}
