#pragma once

namespace qv {

// The two web views of the kiosk window.
enum class View { Bar, Portal };

}  // namespace qv
