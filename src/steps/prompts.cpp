/*
 * Asks for a drive or a size with one key and stores the answer in the program's state. A backup
 * goes from target drive to size to its confirmation; a restore goes from source drive to path
 * entry. Each drive prompt sets g_note_row before it asks, because the key check writes its
 * refusal there.
 */
#include "steps/steps.h"

#include <functional>
#include <string>
#include <vector>

#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/dos/drives.h"
#include "platform/runtime/text.h"
#include "ui/one_key_prompt.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
bool drive_letter(const std::string& key) { return compare_bytes(key, "A") >= 0 && compare_bytes(key, "Z") <= 0; }

// A letter is taken only when its drive can be used; otherwise it is
// refused as an unknown key is, and the row under the prompt says why.
int g_note_row = 0;
bool usable_drive_letter(const std::string& key) {
  if (!drive_letter(key)) return false;
  std::string reason = drive_unusable_reason(key[0]);
  if (reason.empty()) return true;
  // The note is printed away from the prompt, so the cursor is put back where the prompt left it.
  int row = cursor_row(), col = cursor_column();
  locate(g_note_row, 1, 0);
  color(14, 0);
  std::string line = reason + "; keepsake --drives lists the drives";
  // The hint takes 36 characters, so a reason of up to 43 keeps it; a longer one stands alone, cut
  // at 79. The padding wipes what a longer earlier note left on the row.
  if (line.size() > 79) line = reason;
  if (line.size() > 79) line.resize(79);
  print_text(line + spaces(79 - static_cast<int>(line.size())), false);
  locate(row, col, 0);
  color(10, 0);
  return false;
}

struct SizeChoice {
  const char* key;
  const char* size;
};
// Both the key check and the lookup read this table, so a key that is accepted has a size: D
// stores "1440".
const SizeChoice kSizes[] = {{"A", "360"}, {"B", "720"}, {"C", "1200"}, {"D", "1440"}, {"T", "A"}};

bool size_key(const std::string& key) {
  for (const SizeChoice& s : kSizes)
    if (trim(key) == s.key) return true;
  return false;
}

std::string ask(const ScreenImage& image, int row, int col, bool (*accepts)(const std::string&)) {
  cls();
  show_screen(image, 0);
  OneKeyPrompt prompt{.row = row,
                      .col = col,
                      .ignored_codes = common_ignored_codes(),
                      .ignored_chars = "\x1b\r\t\x03",
                      .erase_in_black = false,
                      .accepts = accepts};
  prompt.ignored_codes.push_back(kScanF11);
  return run_one_key_prompt(prompt);
}
}  // namespace

Step prompt_target_drive() {
  g_note_row = 20;
  target_drive = trim(ucase(ask(target_drive_screen, 19, 52, usable_drive_letter)));
  return Step{prompt_volume_size};
}

Step prompt_volume_size() {
  std::string key = trim(ask(size_screen, 21, 58, size_key));
  for (const SizeChoice& s : kSizes)
    if (key == s.key) volume_size = s.size;
  return Step{[] { return confirm_backup(host_path, target_drive, volume_size); }};
}

Step prompt_source_drive() {
  g_note_row = 22;
  // A restore keeps its source drive in target_drive too, where confirm_restore is later given it.
  target_drive = trim(ucase(ask(restore_drive_screen, 21, 54, usable_drive_letter)));
  return Step{enter_restore_path};
}
