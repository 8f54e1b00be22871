#pragma once
// Ends a web process of the kiosk that holds more memory than the computer can give it, before
// it starves the computer; its view then recovers as from any crash. The engine can do this
// itself, but it measures each web process by walking all of its memory maps, which at a
// check every two seconds was most of what the kiosk did at rest; the kernel's own counters
// for a process cost nothing to read.

namespace qv::gtk {

// Checks every two seconds, for the rest of the run, on the main loop.
void watch_web_process_memory();

}  // namespace qv::gtk
