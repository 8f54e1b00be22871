/*
 * Hands the embedded lockdown script to callers as a string view.
 */
#include "pages/lockdown.h"

#include "embedded/lockdown_js.h"

namespace qv {

std::string_view lockdown_script() { return embedded::lockdown_js(); }

}  // namespace qv
