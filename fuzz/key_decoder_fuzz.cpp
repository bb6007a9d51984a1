// The key decoder on any bytes: every key text it hands out is one
// character or a zero byte and a scan code, and a timeout leaves nothing
// pending. A byte 0xFF in the input stands for the Escape timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/key_decoder.h"

namespace {
void check(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    bool ok = k.size() == 1 || (k.size() == 2 && k[0] == '\0' && k[1] != '\0');
    if (!ok) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder d;
  std::vector<std::string> out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF)
      d.timeout(out);
    else
      d.feed(data[i], out);
  }
  d.timeout(out);
  if (d.pending()) std::abort();
  check(out);
  return 0;
}
