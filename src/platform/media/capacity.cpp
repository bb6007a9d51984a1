#include "platform/media/capacity.h"

#include <cctype>
#include <functional>
#include <sstream>
#include <utility>

#include "platform/host/host_io.h"
#include "platform/media/mtools.h"
#include "platform/sets/volume_set.h"

namespace {
// The number after "key" on a line of minfo's ("sector size: 512 bytes").
bool number_after(const std::string& text, const std::string& key, uint64_t& value) {
  size_t at = text.find(key);
  if (at == std::string::npos) return false;
  at += key.size();
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) value = value * 10 + (text[at++] - '0');
  return true;
}

// The digits of a line, whatever separates the thousands ("1 457 664").
uint64_t digits_of(const std::string& s) {
  uint64_t v = 0;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c))) v = v * 10 + (c - '0');
  return v;
}

int option_value(const std::string& line, const std::string& opt) {
  size_t at = line.find(" " + opt + " ");
  if (at == std::string::npos) return 0;
  return std::atoi(line.c_str() + at + opt.size() + 2);
}
}  // namespace

namespace {
// minfo's and mdir's words on a medium, read.
bool medium_from(const MtoolsRun& info, const MtoolsRun& dir, MediumState& state, std::string& why) {
  state = MediumState{};
  if (!mtools_succeeded(info)) {
    why = info.missing ? mtools_failure("minfo", info)
                       : info.ran && info.exit_code != 0 ? "no FAT file system on it (" + mtools_failure("minfo", info) + ")"
                                                         : mtools_failure("minfo", info);
    return false;
  }
  uint64_t cluster = 0, small = 0, big = 0;
  number_after(info.out, "sector size:", state.sector_bytes);
  number_after(info.out, "cluster size:", cluster);
  number_after(info.out, "small size:", small);
  number_after(info.out, "big size:", big);
  state.cluster_bytes = cluster * state.sector_bytes;
  state.total_bytes = (small ? small : big) * state.sector_bytes;
  for (const std::string& line : split_lines(info.out))
    if (line.find("mformat ") != std::string::npos) {
      state.tracks = option_value(line, "-t");
      state.heads = option_value(line, "-h");
      state.sectors = option_value(line, "-s");
    }
  if (!state.sector_bytes || !state.total_bytes) {
    why = "no FAT file system on it (minfo names no size)";
    return false;
  }
  if (!mtools_succeeded(dir)) {
    why = mtools_failure("mdir", dir);
    return false;
  }
  for (const std::string& line : split_lines(dir.out)) {
    if (line.find("bytes free") != std::string::npos) {
      state.free_bytes = digits_of(line);
      continue;
    }
    // "NAME     EXT    SIZE DATE TIME [LONG NAME]": a file at the root
    if (line.empty() || line[0] == ' ' || line.size() < 13) continue;
    std::istringstream in(line);
    std::string name, ext, size;
    in >> name >> ext >> size;
    if (ext == "<DIR>" || size == "<DIR>") continue;
    bool has_ext = line.size() > 9 && line[8] == ' ' && line[9] != ' ';
    if (!has_ext) {
      size = ext;
      ext.clear();
    }
    if (size.empty() || !std::isdigit(static_cast<unsigned char>(size[0]))) continue;
    state.files.push_back({ext.empty() ? name : name + "." + ext, digits_of(size)});
  }
  return true;
}

std::vector<MtoolsCall> reads_of(const std::string& file) {
  return {{"minfo", {"-i", file, "::"}}, {"mdir", {"-a", "-i", file, "::"}}};
}
}  // namespace

bool read_medium(const std::string& file, MediumState& state, std::string& why) {
  std::vector<MtoolsRun> runs = run_mtools_together(reads_of(file));
  return medium_from(runs[0], runs[1], state, why);
}

namespace {
// What one run said of several drives, cut into each drive's part: each
// part begins at the first line holding its drive's mark (mark(letter)),
// in order; false when one is not found.
bool cut_per_drive(const std::string& text, const std::vector<std::string>& letters,
                   const std::function<std::string(const std::string&)>& mark, std::vector<std::string>& parts) {
  parts.assign(letters.size(), std::string());
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& l : letters) {
    size_t p = text.find(mark(l), from);
    if (p == std::string::npos) return false;
    p = text.rfind('\n', p);
    p = p == std::string::npos ? 0 : p + 1;
    at.push_back(p);
    from = p + 1;
  }
  for (size_t i = 0; i < at.size(); ++i) parts[i] = text.substr(at[i], (i + 1 < at.size() ? at[i + 1] : text.size()) - at[i]);
  return true;
}

// Every image read by one minfo and one mdir (each names them all as
// drives): false when that cannot be done or did not go through whole,
// and each image is then read on its own (its reason its own).
bool read_images_at_once(const std::vector<std::string>& files, std::vector<MediumState>& states) {
  std::vector<std::string> letters = mtools_drive_letters(files);
  if (files.size() < 2 || letters.empty()) return false;
  std::vector<MtoolsCall> calls = {{"minfo", letters, files}, {"mdir", {"-a"}, files}};
  calls[1].args.insert(calls[1].args.end(), letters.begin(), letters.end());
  std::vector<MtoolsRun> runs = run_mtools_together(calls);
  if (!mtools_succeeded(runs[0]) || !mtools_succeeded(runs[1])) return false;
  std::vector<std::string> infos, dirs;
  // minfo: "device information:" opens each drive's part; mdir: " Volume in drive D"
  auto info_mark = [](const std::string&) { return std::string("device information:"); };
  auto dir_mark = [](const std::string& l) { return " Volume in drive " + l.substr(0, 1) + " "; };
  if (!cut_per_drive(runs[0].out, letters, info_mark, infos) || !cut_per_drive(runs[1].out, letters, dir_mark, dirs))
    return false;
  states.assign(files.size(), MediumState{});
  for (size_t i = 0; i < files.size(); ++i) {
    MtoolsRun info = runs[0], dir = runs[1];
    info.out = infos[i];
    dir.out = dirs[i];
    std::string why;
    // each part names its own image: nothing is taken from another's
    if (infos[i].find("filename=\"" + files[i] + "\"") == std::string::npos ||
        !medium_from(info, dir, states[i], why))
      return false;
  }
  return true;
}
}  // namespace

bool read_media(const std::vector<std::string>& files, std::vector<MediumState>& states,
                std::vector<std::string>& whys) {
  if (read_images_at_once(files, states)) {
    whys.assign(files.size(), std::string());
    return true;
  }
  std::vector<MtoolsCall> calls;
  for (const std::string& f : files)
    for (MtoolsCall& c : reads_of(f)) calls.push_back(std::move(c));
  std::vector<MtoolsRun> runs = run_mtools_together(calls);
  states.assign(files.size(), MediumState{});
  whys.assign(files.size(), std::string());
  bool all = true;
  for (size_t i = 0; i < files.size(); ++i) all = medium_from(runs[2 * i], runs[2 * i + 1], states[i], whys[i]) && all;
  return all;
}

std::vector<MediumFile> medium_volumes(const MediumState& state) {
  std::vector<MediumFile> v;
  for (const MediumFile& f : state.files)
    if (is_volume_name(f.name)) v.push_back(f);
  return v;
}

uint64_t room_for_volume(const MediumState& state) {
  uint64_t room = state.free_bytes;
  uint64_t c = state.cluster_bytes ? state.cluster_bytes : 1;
  for (const MediumFile& f : medium_volumes(state)) room += (f.size + c - 1) / c * c;
  return room;
}

uint64_t room_beside_previous(const MediumState& state) { return state.free_bytes; }
