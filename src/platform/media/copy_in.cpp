/*
 * Copies the volume files of FAT media into a host directory with mcopy, each under its name in
 * small letters. One function takes a single medium, runs mcopy once per volume and gives a reason
 * on failure; the other fetches from several images in one run and answers only true or false.
 * Both take the volume names from a MediumState and refuse a name already in the directory. After
 * a failure the first leaves the volumes already copied, listed in names; the second removes its
 * own.
 */
#include "platform/media/copy_in.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/media/capacity.h"
#include "platform/media/mtools.h"

bool copy_volumes_from_medium(const std::string& medium, const std::string& dir, std::vector<std::string>& names,
                              std::string& why, const MediumState* known) {
  MediumState st;
  if (known) {
    st = *known;
  } else if (!read_medium(medium, st, why)) {
    return false;
  }
  for (const MediumFile& f : medium_volumes(st)) {
    std::string host;
    for (char c : f.name) host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string path = dir + "/" + host;
    struct stat existing {};
    // lstat also finds a dangling link, so a link at that name counts as taken.
    if (lstat(path.c_str(), &existing) == 0) {
      why = "volume " + f.name + " is on more than one medium";
      return false;
    }
    MtoolsRun get = run_mtools("mcopy", {"-n", "-i", medium, medium_root_name(f.name), path});
    if (!mtools_succeeded(get)) {
      why = mtools_failure("mcopy", get);
      return false;
    }
    names.push_back(host);
  }
  return true;
}

namespace {
std::string lower_case(const std::string& s) {
  std::string l;
  for (char c : s) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}
}  // namespace

bool copy_volumes_from_images(const std::vector<std::string>& images, const std::vector<MediumState>& states,
                              const std::string& dir) {
  std::vector<std::string> letters = mtools_drive_letters(images);
  if (images.size() < 2 || letters.size() != images.size() || states.size() != images.size()) return false;
  std::vector<std::string> names;  // as the media name them
  MtoolsCall c{"mcopy", {"-n"}, images};
  for (size_t i = 0; i < images.size(); ++i)
    for (const MediumFile& f : medium_volumes(states[i])) {
      // The first two characters give way to the image's own drive letter.
      names.push_back(medium_root_name(f.name).substr(2));
      c.args.push_back(letters[i] + names.back());
    }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // All images land in one directory, where equal names would collide; sorting a copy puts them
  // side by side.
  if (names.empty() || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
  for (const std::string& n : names) {
    struct stat existing {};
    if (lstat((dir + "/" + lower_case(n)).c_str(), &existing) == 0) return false;
  }
  // into a directory of its own first, then each under its host name
  const std::string in = dir + "/.copy-in";
  // Both spellings are tried, since rmdir removes only an empty directory.
  auto clear = [&] {
    for (const std::string& n : names) {
      unlink((in + "/" + n).c_str());
      unlink((in + "/" + lower_case(n)).c_str());
    }
    rmdir(in.c_str());
  };
  if (mkdir(in.c_str(), 0700) != 0) return false;
  c.args.push_back(in);
  std::vector<MtoolsRun> runs = run_mtools_together({c});
  bool ok = mtools_succeeded(runs[0]);
  for (size_t i = 0; ok && i < names.size(); ++i) {
    // as the medium names it, or in small letters where mtools is set to give them so
    std::string host = lower_case(names[i]);
    ok = rename((in + "/" + names[i]).c_str(), (dir + "/" + host).c_str()) == 0 ||
         rename((in + "/" + host).c_str(), (dir + "/" + host).c_str()) == 0;
  }
  // None of these names existed before the copy, so only files moved here are removed.
  if (!ok)
    for (const std::string& n : names) unlink((dir + "/" + lower_case(n)).c_str());
  clear();
  return ok;
}
