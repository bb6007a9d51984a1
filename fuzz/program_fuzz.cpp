// The whole program on the headless console, as from a terminal: a random
// command tail (or none) and random keys, with a stand-in arj on PATH.
// Input: a first byte (bit 0: a command tail follows up to the first line
// end; bits 1-4: the stand-in's exit code, 13 and up killed by a signal),
// then the keys: 0x00 and a byte give that extended key, 0xFF a poll that
// finds no key, any other byte that one-character key. Every run ends with
// one of the program's exit statuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/console/scan_codes.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_fresh_start();
  unsigned code = (data[0] >> 1) & 0x0F;
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", code >= 13 ? "signal" : std::to_string(code).c_str(), 1);
  size_t i = 1;
  std::string tail;
  if (data[0] & 1) {
    while (i < size && data[i] != '\n') tail += static_cast<char>(data[i++]);
    ++i;
  }
  std::vector<std::string> keys;
  for (; i < size; ++i) {
    if (data[i] == 0x00 && i + 1 < size) {
      keys.push_back(extended_key(data[++i]));
    } else if (data[i] == 0xFF) {
      keys.push_back("");
    } else {
      keys.push_back(std::string(1, static_cast<char>(data[i])));
    }
  }
  int status = run_program(tail, keys);
  switch (status) {
    case kExitOk: case kExitPathError: case kExitInputEnded: case kExitTargetInTree: case kExitWarning:
    case kExitFatal: case kExitDiskFull: case kExitBadCommand: case kExitNoMemory: case kExitRecordIncomplete:
      break;
    default:
      std::abort();
  }
  clear_exit_notes();
  fuzz_leave();
  return 0;
}
