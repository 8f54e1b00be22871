#pragma once
// The script run in every new main-frame document of the portal view: it takes away the
// context menu, the browser's key combinations and dropping files onto the page.
#include <string_view>

namespace qv {

std::string_view lockdown_script();

}  // namespace qv
