#pragma once
// How much memory a web process may take before the kiosk ends it, and how much it takes now,
// read from what the kernel reports of it. No toolkit: tested on its own.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::gtk {

// The most one web process may hold: the computer's memory, at most 3 GB.
std::uint64_t web_process_memory_limit(std::uint64_t physical_bytes);

// The memory a process holds for itself (resident anonymous memory and what of it is swapped
// out), from the text of /proc/<pid>/status; nothing when the text does not say.
std::optional<std::uint64_t> private_memory_bytes(std::string_view status_text);

}  // namespace qv::gtk
