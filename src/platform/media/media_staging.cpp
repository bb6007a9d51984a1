#include "platform/media/media_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/dos/drives.h"
#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/stdin_line.h"
#include "platform/media/bad_media.h"
#include "platform/media/capacity.h"
#include "platform/media/copy_in.h"
#include "platform/media/copy_out.h"
#include "platform/media/media_kind.h"
#include "platform/sets/durability.h"
#include "platform/sets/job_lock.h"
#include "platform/sets/volume_set.h"

namespace {
const char kMarker[] = ".keepsake-media";  // in each staging directory, the sign it is this program's
const char kPrefix[] = ".keepsake-media.";

struct Staged {
  char drive = 0;
  std::string dir;
  int lock = -1;  // the directory itself, locked while it is in use
  std::map<std::string, MediumState> read;  // each image as the staging found it
};
Staged g_staged;
// What the check before the confirmation found, for the job's staging.
struct Checked {
  char drive = 0;
  bool writing = false;
  std::map<std::string, MediumState> read;
};
Checked g_checked;

void say(const std::string& s) { write_all(STDOUT_FILENO, s.data(), s.size()); }

// A line of standard input, byte by byte (the rest stays for arj), without
// its line end; false at its end or on a termination signal.
bool read_line(std::string& line) {
  LineWait wait;
  wait.stop = [] { return termination_signal() != 0; };
  wait.poll_ms = 250;  // a signal is seen within a quarter of a second
  StdinLine got = read_stdin_line(line, wait);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return got == StdinLine::line || got == StdinLine::last_line;
}

// The prompt for a disk; false when the answer is Q or input ends.
bool insert_disk(char drive, size_t k, size_t n) {
  std::string d(1, drive);
  say("Insert disk " + std::to_string(k) + (n ? " of " + std::to_string(n) : std::string()) + " in " + d +
      ": and press Enter; Q stops\n");
  std::string line;
  if (!read_line(line)) return false;
  std::string t;
  for (char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t != "Q";
}

bool yes(const std::string& question) {
  say(question);
  std::string line;
  if (!read_line(line)) return false;
  size_t i = line.find_first_not_of(" \t");
  return i != std::string::npos && (line[i] == 'y' || line[i] == 'Y');
}

// Whether an arj volume says another follows it (its main header's flags).
bool volume_continues(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char h[9] = {};
  bool ok = fd >= 0 && read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h);
  if (fd >= 0) close(fd);
  return ok && h[0] == 0x60 && h[1] == 0xEA && (h[8] & 0x04);
}

// Staging directories a killed job left in root: only this user's, with the marker.
void remove_leftovers(const std::string& root) {
  DIR* d = opendir(root.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    std::string p = root + "/" + e->d_name;
    struct stat st {}, mk {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        lstat((p + "/" + kMarker).c_str(), &mk) != 0 || !S_ISREG(mk.st_mode))
      continue;
    // one that another run still holds is that run's, not a leftover
    int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool in_use = fd < 0 || directory_in_use(fd);
    if (fd >= 0) close(fd);
    if (!in_use) gone.push_back(p);
  }
  closedir(d);
  for (const std::string& p : gone) remove_tree(p);
}

std::string label(char drive) {
  std::vector<Medium> media = drive_media(drive);
  if (media.size() == 1) return medium_label(media[0]);
  return std::string(1, drive) + ": (" + drive_media_words(drive) + ")";
}

// The volume names of the staged set, in order (keepsake.000, ...).
std::vector<std::string> staged_volumes(const std::string& dir) {
  std::vector<std::string> v;
  DIR* d = opendir(dir.c_str());
  if (!d) return v;
  while (dirent* e = readdir(d))
    if (is_volume_name(e->d_name)) v.push_back(e->d_name);
  closedir(d);
  std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return a.substr(9) < b.substr(9); });
  return v;
}

std::string dos_name(const std::string& host) {
  std::string s;
  for (char c : host) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool copy_in_images(char drive, std::string& why) {
  // all in one run where every image was read just before
  std::vector<std::string> files;
  std::vector<MediumState> states;
  for (const Medium& m : drive_media(drive)) {
    auto known = g_staged.read.find(m.file);
    if (known == g_staged.read.end()) break;
    files.push_back(m.file);
    states.push_back(known->second);
  }
  if (files.size() == drive_media(drive).size() && copy_volumes_from_images(files, states, g_staged.dir)) return true;
  for (const Medium& m : drive_media(drive)) {
    std::vector<std::string> names;
    auto known = g_staged.read.find(m.file);
    if (!copy_volumes_from_medium(m.file, g_staged.dir, names, why,
                                  known == g_staged.read.end() ? nullptr : &known->second)) {
      why = medium_label(m) + ": " + why;
      return false;
    }
  }
  return true;
}

bool copy_in_disks(char drive, std::string& why) {
  const Medium m = drive_media(drive)[0];
  terminal_hand_over();
  bool ok = true;
  for (size_t k = 1; ok; ++k) {
    if (!insert_disk(drive, k, 0)) {
      why = medium_label(m) + ": stopped at disk " + std::to_string(k);
      ok = false;
      break;
    }
    std::vector<std::string> names;
    std::string w;
    if (!medium_usable(m.file, m.kind, false, w) || !copy_volumes_from_medium(m.file, g_staged.dir, names, w)) {
      say(medium_label(m) + ": " + w + "\n");
      --k;  // the same disk again, or another
      continue;
    }
    if (names.empty()) {
      say(medium_label(m) + ": no volume of a set on this disk\n");
      --k;
      continue;
    }
    std::sort(names.begin(), names.end());
    if (!volume_continues(g_staged.dir + "/" + names.back())) break;
  }
  terminal_take_back();
  return ok;
}
// Each medium the job will read or write (a disk for a restore or a look
// only once it is in the drive): not open elsewhere, usable, read.
bool check_media(char drive, bool writing, std::map<std::string, MediumState>& read, std::string& why) {
  std::vector<Medium> media = drive_media(drive);
  if (media.empty()) return true;
  if (media[0].kind == DriveKind::device && !writing) media.clear();
  std::vector<std::string> files;
  for (const Medium& m : media) files.push_back(m.file);
  std::string who;
  if (int held = files.empty() ? -1 : open_elsewhere(files, who); held >= 0) {
    why = medium_label(media[static_cast<size_t>(held)]) + ": " +
          open_elsewhere_reason(files[static_cast<size_t>(held)], who);
    return false;
  }
  for (const Medium& m : media)
    if (!medium_usable(m.file, m.kind, writing, why, false)) {
      why = medium_label(m) + ": " + why;
      return false;
    }
  std::vector<MediumState> states;
  std::vector<std::string> whys;
  if (!read_media(files, states, whys)) {
    for (size_t i = 0; i < media.size(); ++i)
      if (!whys[i].empty()) {
        why = medium_label(media[i]) + ": " + whys[i];
        break;
      }
    return false;
  }
  for (size_t i = 0; i < media.size(); ++i) read[files[i]] = states[i];
  return true;
}

// The bytes arj may put in a volume on these media: a preset any of them
// cannot hold is refused; AUTO is the room of the smallest.
bool sizes_fit(char drive, const std::string& size, const std::map<std::string, MediumState>& read,
               std::string& arj_size, std::string& why) {
  arj_size = size;
  struct Preset {
    const char* word;
    uint64_t bytes;  // what arj writes at most
  } presets[] = {{"360", 361400}, {"720", 729400}, {"1200", 1212400}, {"1440", 1456400}};
  uint64_t want = 0;
  for (const Preset& p : presets)
    if (size == p.word) want = p.bytes;
  uint64_t least = UINT64_MAX;
  for (const Medium& m : drive_media(drive)) {
    MediumState st;
    std::string w;
    if (auto known = read.find(m.file); known != read.end()) {
      st = known->second;
    } else if (!read_medium(m.file, st, w)) {
      why = medium_label(m) + ": " + w;
      return false;
    }
    uint64_t room = room_for_volume(st);
    if (want && !volume_fits(want, room, w)) {
      why = medium_label(m) + " is " + w + " (volume size " + size + ")";
      return false;
    }
    least = std::min(least, room);
  }
  if (!want && least != UINT64_MAX) arj_size = std::to_string(least);
  return true;
}
}  // namespace

bool media_fit_for_job(char drive, bool backup, const std::string& size, std::string& why) {
  drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  g_checked = {};
  if (!drive_is_media(drive)) return true;
  std::map<std::string, MediumState> read;
  std::string arj_size;
  if (!check_media(drive, backup, read, why) || (backup && !sizes_fit(drive, size, read, arj_size, why))) return false;
  g_checked = {drive, backup, read};
  return true;
}

bool media_staged(char drive) { return g_staged.drive && g_staged.drive == std::toupper(static_cast<unsigned char>(drive)); }

bool media_stage(char drive, MediaUse use, const std::string& host_root, std::string& why) {
  drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  if (!drive_is_media(drive)) return true;
  bool writing = use == MediaUse::backup;
  std::map<std::string, MediumState> read;
  // what the check before the confirmation read is used again; a backup
  // looks at the processes again just before it writes on the images
  bool checked = g_checked.drive == drive && g_checked.writing == writing;
  if (checked) {
    read = g_checked.read;
  } else if (!check_media(drive, writing, read, why)) {
    return false;
  }
  g_checked = {};
  remove_leftovers(host_root);
  std::string tmpl = host_root + "/" + kPrefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    why = "no staging directory for " + label(drive) + " could be made in " + host_root + ": " + std::strerror(errno);
    return false;
  }
  g_staged = {drive, buf.data(), -1, read};
  // held until the staging directory is removed: no other run takes it
  // for a killed run's leftover
  g_staged.lock = open(g_staged.dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (g_staged.lock >= 0) flock(g_staged.lock, LOCK_EX | LOCK_NB);
  int mk = open((g_staged.dir + "/" + kMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (mk >= 0) close(mk);
  // the job's volumes and the marker are all that is ever in it
  bool ok = mk >= 0;
  if (!ok) why = "the staging directory " + g_staged.dir + " could not be marked: " + std::strerror(errno);
  if (ok && !writing)
    ok = drive_kind(drive) == DriveKind::device ? copy_in_disks(drive, why) : copy_in_images(drive, why);
  if (!ok) {
    remove_tree(g_staged.dir);
    if (g_staged.lock >= 0) close(g_staged.lock);
    g_staged = {};
    return false;
  }
  drive_stage(drive, g_staged.dir);
  // what the job leaves here is copied onto the media and flushed there;
  // the staging directory itself is removed, whole or not, and is never
  // read again after a kill
  durability_pass_over(g_staged.dir);
  return true;
}

bool media_volume_size(char drive, const std::string& size, std::string& arj_size, std::string& why) {
  arj_size = size;
  if (!drive_is_media(drive)) return true;
  return sizes_fit(drive, size, g_staged.read, arj_size, why);
}

bool media_write_set(char drive, std::string& why) {
  if (!media_staged(drive)) return true;
  std::vector<std::string> vols = staged_volumes(g_staged.dir);
  if (vols.empty()) return true;
  std::vector<Medium> media = drive_media(drive);
  if (media.empty()) return false;
  if (media[0].kind == DriveKind::images) {
    // a DOSBox started while arj ran would write its cached FAT over ours
    std::vector<std::string> files;
    for (const Medium& m : media) files.push_back(m.file);
    std::string who;
    if (int held = open_elsewhere(files, who); held >= 0) {
      why = medium_label(media[static_cast<size_t>(held)]) + ": " +
            open_elsewhere_reason(files[static_cast<size_t>(held)], who) + "; nothing was written on the images";
      return false;
    }
    if (vols.size() > media.size()) {
      size_t more = vols.size() - media.size();
      MediumState like;
      std::string w;
      if (auto known = g_staged.read.find(media.back().file); known != g_staged.read.end()) {
        like = known->second;
      } else {
        read_medium(media.back().file, like, w);
      }
      terminal_hand_over();
      bool agreed = yes("The set has " + std::to_string(vols.size()) + " volumes and " + label(drive) + " " +
                        std::to_string(media.size()) + " image" + (media.size() == 1 ? "" : "s") + ": make " +
                        std::to_string(more) + " new image" + (more == 1 ? "" : "s") + " beside " +
                        media.back().file + "? (Y/N) ");
      terminal_take_back();
      if (!agreed) {
        why = label(drive) + ": the set needs " + std::to_string(vols.size()) + " images, and the drive has " +
              std::to_string(media.size()) + "; nothing was written to them";
        return false;
      }
      for (size_t i = 0; i < more; ++i) {
        std::string name = next_image_name(drive_media_files(drive).back());
        if (!make_image_like(like, name, w)) {
          why = label(drive) + ": no new image " + name + ": " + w;
          return false;
        }
        drive_add_image(drive, name);
      }
      media = drive_media(drive);
    }
    std::vector<ImageWrite> writes;
    for (size_t k = 0; k < vols.size(); ++k) {
      // the volumes the image held when staged (a new image holds none)
      ImageWrite wr{media[k].file, g_staged.dir + "/" + vols[k], dos_name(vols[k]), {}};
      if (auto known = g_staged.read.find(media[k].file); known != g_staged.read.end())
        for (const MediumFile& f : medium_volumes(known->second)) wr.old.push_back(f.name);
      writes.push_back(std::move(wr));
    }
    size_t failed = 0;
    std::string w;
    if (!write_volumes_to_images(writes, g_staged.dir, failed, w)) {
      why = medium_label(media[failed]) + ": volume " + std::to_string(failed + 1) + " of " +
            std::to_string(vols.size()) + " was not written: " + w;
      return false;
    }
    // images the new set does not need lose the previous set's volumes
    for (size_t k = vols.size(); k < media.size(); ++k) {
      if (!clear_volumes_from_image(media[k].file, w)) {
        why = medium_label(media[k]) + ": the previous set's volumes could not be removed: " + w;
        return false;
      }
    }
    return true;
  }
  const Medium& m = media[0];
  terminal_hand_over();
  bool ok = true;
  for (size_t k = 0; k < vols.size() && ok;) {
    if (!insert_disk(drive, k + 1, vols.size())) {
      why = medium_label(m) + ": stopped at disk " + std::to_string(k + 1) + " of " + std::to_string(vols.size());
      ok = false;
      break;
    }
    std::string w;
    MediumState st;
    std::string path = g_staged.dir + "/" + vols[k];
    struct stat vs {};
    stat(path.c_str(), &vs);
    if (!medium_usable(m.file, m.kind, true, w) || !read_medium(m.file, st, w) ||
        !volume_fits(static_cast<uint64_t>(vs.st_size), room_for_volume(st), w) ||
        !write_volume_to_disk(m.file, path, dos_name(vols[k]), g_staged.dir, w)) {
      say(medium_label(m) + ": disk " + std::to_string(k + 1) + " failed: " + w + "; put in another\n");
      continue;
    }
    ++k;
  }
  terminal_take_back();
  return ok;
}

void media_unstage(char drive) {
  if (!media_staged(drive)) return;
  durability_pass_over("");
  drive_unstage(drive);
  remove_tree(g_staged.dir);
  if (g_staged.lock >= 0) close(g_staged.lock);
  g_staged = {};
}

void media_reset() {
  media_unstage_all();
  durability_pass_over("");
  g_checked = {};
}

void media_unstage_all() {
  if (g_staged.drive) media_unstage(g_staged.drive);
}

std::string media_inspection_root() {
  const char* t = std::getenv("TMPDIR");
  struct stat st {};
  if (t && *t == '/' && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) return t;
  return "/tmp";
}
