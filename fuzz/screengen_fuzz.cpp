// The screen-source compiler on any source text: an image, or a
// ScreenSourceError naming the source and the line; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "screen_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    ScreenSource img = parse_screen_source(in, "fuzz.scr");
    if (img.name.empty()) std::abort();
  } catch (const ScreenSourceError& e) {
    if (std::string(e.what()).rfind("fuzz.scr", 0) != 0) std::abort();
  }
  return 0;
}
