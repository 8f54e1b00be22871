/*
 * Turns a device into its word; anything but Microphone gives "camera".
 */
#include "app/media.h"

namespace qv {

std::string_view device_word(Device device) {
  return device == Device::Microphone ? "microphone" : "camera";
}

}  // namespace qv
