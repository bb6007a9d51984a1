// The reader of arj's list and test output on any text: every entry has a
// date in one form, the volume of a failure is one arj began, and entries
// tested are never more than the "Testing" lines; the printable form of
// the text holds no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arj/arj_report.h"
#include "platform/host/printable.h"

namespace {
bool well_formed_date(const std::string& d) {
  if (d.size() != 19) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? (d[i] < '0' || d[i] > '9') : d[i] != want) return false;
  }
  return d.compare(0, 2, "19") == 0 || d.compare(0, 2, "20") == 0 || d.compare(0, 2, "21") == 0;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ArjReport r = read_arj_report(text);
  std::string plain;  // the text as the reader sees its lines: no CR, no BEL
  for (char c : text)
    if (c != '\r' && c != '\a') plain += c;
  for (const ArjEntry& e : r.entries)
    if (!well_formed_date(e.date)) std::abort();
  if (static_cast<size_t>(r.tested_ok) > count(plain, "Testing ")) std::abort();
  if (r.volumes.size() > count(plain, "Processing archive: ")) std::abort();
  if (!r.failed_volume.empty()) {
    bool known = false;
    for (const std::string& v : r.volumes) known = known || v == r.failed_volume;
    if (!known) std::abort();
  }
  if (!r.missing_volume.empty() && plain.find("Can't open " + r.missing_volume) == std::string::npos) std::abort();
  // what --list prints of a name never holds a control character, in any
  // locale's character set
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968"})
    for (char c : printable_in(text, codeset))
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  // any tail of the text may be the question arj is waiting on
  is_arj_prompt(std::string_view(text).substr(size / 2));
  if (size >= 18) {
    for (size_t len : {8, 9}) {
      std::string d = arj_date_time(std::string_view(text).substr(0, len), std::string_view(text).substr(len + 1, 8));
      if (!d.empty() && !well_formed_date(d)) std::abort();
    }
  }
  return 0;
}
