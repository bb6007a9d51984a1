// The reader of a backup's arj output on any text, fed in pieces the input
// itself cuts: what it shows is the text as it came, with nothing but
// "volume N written" lines put in, each right before arj's announcement
// of volume N+1 of the set; with no tree to look in, no file and no byte
// is counted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/arj/arj_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t cut = data[0];  // the length of each piece but the last
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.find(" written\n") != std::string_view::npos) return 0;  // a line like those put in, already there
  ArjProgress p;
  arj_progress_begin(p, "/nonexistent-tree/", "/x/keepsake.000", true);
  std::string shown;
  for (size_t at = 0; at < text.size(); at += cut ? cut : text.size()) {
    arj_progress_take(p, text.substr(at, cut ? cut : text.size()), shown);
    if (data[0] & 1) arj_progress_release(p, shown);
  }
  arj_progress_end(p, shown);
  if (p.at.files != 0 || p.at.bytes != 0 || p.at.volume < 0 || p.at.volume > 1000) std::abort();
  // take the lines put in out again: the rest is the text. Each names the
  // volume before the one announced right after it ("keepsake.NNN": volume NNN
  // was written)
  std::string rest;
  const std::string announce = "\aCreating archive  : /x/keepsake.";
  for (size_t i = 0; i < shown.size();) {
    if ((i == 0 || shown[i - 1] == '\n') && shown.compare(i, 7, "volume ") == 0) {
      size_t end = shown.find(" written\n", i);
      std::string n = end == std::string::npos ? "" : shown.substr(i + 7, end - i - 7);
      if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
        std::string ext = shown.substr(end + 9 + announce.size(), 3);
        if (shown.compare(end + 9, announce.size(), announce) != 0 || ext.size() != 3 ||
            std::atoi(ext.c_str()) != std::atoi(n.c_str()))
          std::abort();
        i = end + 9;
        continue;
      }
    }
    rest += shown[i++];
  }
  if (rest != text) std::abort();
  return 0;
}
