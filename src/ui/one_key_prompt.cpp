/*
 * Polls for keys at one screen cell and returns the first that the caller's accepts function
 * approves. Ignored keys are dropped before the echo; a refused one is wiped again.
 */
#include "ui/one_key_prompt.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/runtime/text.h"

std::vector<int> common_ignored_codes() {
  std::vector<int> codes;
  for (int c = kScanF1; c <= kScanF10; ++c) codes.push_back(c);
  // Del must stay out: ignored codes are tested first, so its erasing branch below would never
  // run.
  for (int c = kScanHome; c <= kScanIns; ++c) codes.push_back(c);
  codes.push_back(kScanF12);
  return codes;
}

std::string run_one_key_prompt(const OneKeyPrompt& p) {
  for (;;) {
    locate(p.row, p.col, 0);
    color(10, 0);
    for (;;) {
      std::string key = ucase(poll_keyboard());
      int code = scan_code(key);
      if (code && std::find(p.ignored_codes.begin(), p.ignored_codes.end(), code) != p.ignored_codes.end())
        break;
      if (code == kScanDel || key == "\x08") {
        locate(p.row, cursor_column());
        print_text(" ", true);
        break;
      }
      if (key.size() == 1 && p.ignored_chars.find(key[0]) != std::string::npos) break;
      print_text(key, false);
      // An empty poll or a text below a blank is not judged; polling just goes on.
      if (compare_bytes(key, " ") < 0) continue;
      if (p.accepts(key)) return key;
      locate(p.row, p.col, 0);
      if (p.erase_in_black) color(0, 0);
      print_text(" ", true);
      break;
    }
  }
}
