#include "platform/media/capacity.h"

#include <cctype>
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

bool read_media(const std::vector<std::string>& files, std::vector<MediumState>& states,
                std::vector<std::string>& whys) {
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
