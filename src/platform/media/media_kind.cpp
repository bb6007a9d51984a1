/*
 * Lists a drive's media as Medium records, words them for messages and finds a free name for a
 * further image. The drive's kind and files come from the drive functions at each call, and
 * nothing is kept here.
 */
#include "platform/media/media_kind.h"

#include <sys/stat.h>

#include <cctype>

bool drive_is_media(char letter) { return drive_kind(letter) != DriveKind::directory; }

std::vector<Medium> drive_media(char letter) {
  std::vector<Medium> v;
  const auto& files = drive_media_files(letter);
  for (size_t i = 0; i < files.size(); ++i)
    v.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), drive_kind(letter), files[i], i,
                 files.size()});
  return v;
}

std::string medium_label(const Medium& m) {
  std::string d = std::string(1, m.letter) + ": (";
  if (m.kind == DriveKind::device) return d + "the disk in " + m.file + ")";
  if (m.count > 1) return d + "image " + std::to_string(m.index + 1) + " of " + std::to_string(m.count) + ", " + m.file + ")";
  return d + "image " + m.file + ")";
}

std::string next_image_name(const std::string& last) {
  size_t slash = last.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = last.rfind('.');
  // A dot in a directory name or at the start of the file name begins no extension, so in
  // "/x.d/disk" the number goes at the very end.
  if (dot == std::string::npos || dot < base || dot == base) dot = last.size();
  size_t digits = dot;
  while (digits > base && std::isdigit(static_cast<unsigned char>(last[digits - 1]))) --digits;
  std::string stem = last.substr(0, digits), ext = last.substr(dot);
  // "/m/disk9.img" splits into "/m/disk", 9 and ".img", so "/m/disk10.img" is tried first. Without
  // digits the count starts at 1, which makes the first try 2.
  unsigned long n = digits < dot ? std::stoul(last.substr(digits, dot - digits)) : 1;
  std::string sep = digits < dot ? "" : "-";
  for (;;) {
    std::string name = stem + sep + std::to_string(++n) + ext;
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return name;
  }
}
