/*
 * Puts volumes on images and disks by running mtools programs, then reads them back to compare
 * with the host file. For an image the work happens on a hidden copy: the old volumes are deleted,
 * the new one is put and compared, the copy is flushed and then renamed over the image. A single
 * image goes through replace_image, while write_volumes_to_images takes several through the same
 * steps side by side and renames none before all have passed. A disk cannot be swapped by a
 * rename, so it is written directly, under a temporary name where there is room.
 */
#include "platform/media/copy_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/media/mtools.h"

namespace {
// "a.img" gives ".", "/a.img" gives "/" and "/x/a.img" gives "/x", so the result can be opened as
// a directory for flushing.
std::string parent_dir(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Linux allows fsync on a read-only descriptor, so one function serves files, devices and, with
// O_DIRECTORY in flags, directories.
bool fsync_path(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Each file started on its way to the disk, then each waited for (the
// file system writes them together); false with failed the index of the
// first that failed, errno saying why.
bool fsync_paths(const std::vector<std::string>& paths, size_t& failed) {
  // Both lists keep one entry per path, even for a file that did not open, so that an index here
  // is also the index in paths. The errno of a failed open is saved because later calls overwrite
  // it.
  std::vector<int> fds, errs;
  for (const std::string& p : paths) {
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    errs.push_back(fd < 0 ? errno : 0);
    // This only starts the writing (0, 0 means the whole file). Its result is not needed, since
    // the fsync below decides.
    if (fd >= 0) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
  }
  int err = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    // After the first failure nothing more is flushed, but the loop runs on to close the remaining
    // descriptors. errs[i] is tested first, so fsync is not called on a file that did not open.
    if (!err && (errs[i] || fsync(fds[i]) != 0)) {
      err = errs[i] ? errs[i] : errno;
      failed = i;
    }
    if (fds[i] >= 0) close(fds[i]);
  }
  // Set last, because close may change errno.
  errno = err;
  return err == 0;
}

// Every copy read back by one mcopy, each copy named as a drive, into
// back_dir (made fresh); backs then name what was read. False when that
// cannot be done or did not go through whole (nothing is left in
// back_dir): each copy is then read back on its own, its reason its own.
bool read_back_at_once(const std::vector<ImageWrite>& writes, const std::vector<std::string>& copies,
                       const std::string& back_dir, std::vector<std::string>& backs) {
  std::vector<std::string> letters = mtools_drive_letters(copies);
  std::vector<std::string> names;
  // The first two characters are dropped because each name gets its own copy's drive letter in
  // front instead.
  for (const ImageWrite& w : writes) names.push_back(medium_root_name(w.name).substr(2));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // All files land in one directory, so two writes that both carry KEEPSAKE.001 would overwrite
  // each other there. A single copy gains nothing from a shared run, and each copy needs a letter.
  if (copies.size() < 2 || letters.size() != copies.size() ||
      std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return false;
  auto clear = [&] {
    for (const std::string& n : names) {
      unlink((back_dir + "/" + n).c_str());
      std::string lower = n;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      unlink((back_dir + "/" + lower).c_str());
    }
    // rmdir removes only an empty directory. If something unexpected is left in it, the mkdir
    // below fails and the caller reads the copies back one by one.
    rmdir(back_dir.c_str());
  };
  clear();  // a killed job's
  if (mkdir(back_dir.c_str(), 0700) != 0) return false;
  MtoolsCall c{"mcopy", {"-n"}, copies};
  for (size_t i = 0; i < copies.size(); ++i) c.args.push_back(letters[i] + names[i]);
  c.args.push_back(back_dir);
  std::vector<MtoolsRun> runs = run_mtools_together({c});
  std::vector<std::string> got;
  for (size_t i = 0; i < names.size() && mtools_succeeded(runs[0]); ++i) {
    // as the medium names it, or in small letters where mtools is set to give them so
    std::string lower = names[i];
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct stat st {};
    if (stat((back_dir + "/" + names[i]).c_str(), &st) == 0) got.push_back(back_dir + "/" + names[i]);
    else if (stat((back_dir + "/" + lower).c_str(), &st) == 0) got.push_back(back_dir + "/" + lower);
  }
  // A failed mcopy leaves got empty, and a file that did not arrive leaves it short, so this one
  // test covers both.
  if (got.size() != names.size()) {
    clear();
    return false;
  }
  // In the order of writes, so backs[i] is still compared with writes[i].volume. Until here the
  // caller's own names in backs are untouched.
  backs = got;
  return true;
}

// Whether two host files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b, std::string& why) {
  int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  if (!same) why = "cannot read back " + std::string(fa < 0 ? a : b) + ": " + std::strerror(errno);
  // a floppy volume in two reads
  std::vector<char> bufs(2u << 20);
  char* ba = bufs.data();
  char* bb = bufs.data() + (1u << 20);
  while (same) {
    ssize_t na = read(fa, ba, 1u << 20);
    // Asks b for exactly as many bytes as a gave, which keeps the two buffers in step.
    ssize_t nb = na < 0 ? -1 : read(fb, bb, static_cast<size_t>(na));
    if (na < 0 || nb < 0) {
      why = std::string("read error: ") + std::strerror(errno);
      same = false;
    } else if (na != nb || std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) {
      why = "what was read back differs from what was written";
      same = false;
    } else if (na == 0) {
      // The end of a says nothing yet about b. With 10 bytes in a and 12 in b, the first pass
      // matches 10, the second reads 0, and this read finds the eleventh byte.
      char extra;
      if (read(fb, &extra, 1) != 0) {
        why = "what was read back is longer than what was written";
        same = false;
      }
      break;
    }
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

// A whole copy of from at to (made fresh, with from's permissions), on the disk.
bool copy_file(const std::string& from, const std::string& to, std::string& why) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) {
    why = from + ": " + std::strerror(errno);
    if (in >= 0) close(in);
    return false;
  }
  // O_EXCL makes an existing file an error, so callers unlink a leftover of that name first.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    why = to + ": " + std::strerror(errno);
    close(in);
    return false;
  }
  bool ok = true;
  off_t left = st.st_size;
  while (ok && left > 0) {
    // With null offsets both files' own positions are used and moved on. A call may copy less than
    // asked, hence the loop; 0 with bytes still left means the source ended early.
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = to + ": " + (n < 0 ? std::strerror(errno) : "the copy ended short");
      ok = false;
    } else {
      left -= n;
    }
  }
  // The umask may have cut the mode given to open: 0664 under umask 022 is created as 0644. It is
  // set again here in full.
  ok = ok && fchmod(out, st.st_mode & 07777) == 0;  // on the disk with the change, before the rename
  close(in);
  close(out);
  return ok;
}

// Stops at the first name that fails. Names deleted by then are gone, so it is meant for a copy
// that is thrown away on failure.
bool delete_names(const std::string& medium, const std::vector<std::string>& names, std::string& why) {
  for (const std::string& name : names) {
    MtoolsRun del = run_mtools("mdel", {"-i", medium, medium_root_name(name)});
    if (!mtools_succeeded(del)) {
      why = mtools_failure("mdel", del);
      return false;
    }
  }
  return true;
}

// Reads the medium itself to learn what to delete, for callers that have no list of names. Only
// the files medium_volumes picks out are deleted.
bool delete_volumes(const std::string& medium, std::string& why) {
  MediumState st;
  if (!read_medium(medium, st, why)) return false;
  for (const MediumFile& f : medium_volumes(st)) {
    MtoolsRun del = run_mtools("mdel", {"-i", medium, medium_root_name(f.name)});
    if (!mtools_succeeded(del)) {
      why = mtools_failure("mdel", del);
      return false;
    }
  }
  return true;
}

// "-D o" makes mcopy overwrite a file of the same name on the medium instead of asking, as a
// question would have nobody to answer it.
bool put_file(const std::string& medium, const std::string& volume, const std::string& name, std::string& why) {
  MtoolsRun put = run_mtools("mcopy", {"-n", "-D", "o", "-i", medium, volume, medium_root_name(name)});
  if (mtools_succeeded(put)) return true;
  why = mtools_failure("mcopy", put);
  return false;
}

// The copy beside the image with its new content in place of the old,
// renamed over it; the copy is removed when anything fails.
bool replace_image(const std::string& image, const std::string& why_prefix, std::string& why,
                   const std::function<bool(const std::string& copy, std::string& why)>& change) {
  std::string copy = image_copy_name(image);
  unlink(copy.c_str());  // a killed job's
  // The order matters: the copy must be on the disk before the rename, or a power cut could leave
  // the image's name on content that was never written. Any step that fails skips the rest.
  bool ok = copy_file(image, copy, why) && change(copy, why) && fsync_path(copy, O_RDONLY);
  if (ok && rename(copy.c_str(), image.c_str()) != 0) {
    why = image + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    unlink(copy.c_str());
    if (!why_prefix.empty()) why = why_prefix + why;
    return false;
  }
  // Makes the rename itself last. Its result is not checked, because the image has already been
  // replaced.
  fsync_path(parent_dir(image), O_RDONLY | O_DIRECTORY);
  return true;
}
}  // namespace

// "/home/u/b.img" gives "/home/u/.b.img.keepsake-new". It is in the same directory because rename
// cannot cross file systems, and the name is fixed so that the next job finds a leftover.
std::string image_copy_name(const std::string& image) {
  std::string dir = parent_dir(image);
  size_t slash = image.rfind('/');
  std::string base = slash == std::string::npos ? image : image.substr(slash + 1);
  return dir + "/." + base + ".keepsake-new";
}

// The file read back has one fixed name in scratch, so calls sharing a scratch directory must not
// overlap. It is removed whatever the outcome.
bool medium_file_matches(const std::string& medium, const std::string& name, const std::string& volume,
                         const std::string& scratch, std::string& why) {
  std::string back = scratch + "/read-back.tmp";
  unlink(back.c_str());
  MtoolsRun get = run_mtools("mcopy", {"-n", "-i", medium, medium_root_name(name), back});
  bool ok = mtools_succeeded(get);
  if (!ok) why = mtools_failure("mcopy", get);
  ok = ok && same_bytes(volume, back, why);
  unlink(back.c_str());
  return ok;
}

bool write_volume_to_image(const std::string& image, const std::string& volume, const std::string& name,
                           const std::string& scratch, std::string& why, const std::vector<std::string>* old) {
  // An empty old list deletes nothing, while a null one makes delete_volumes read the copy to find
  // the names.
  return replace_image(image, "", why, [&](const std::string& copy, std::string& w) {
    return (old ? delete_names(copy, *old, w) : delete_volumes(copy, w)) && put_file(copy, volume, name, w) &&
           medium_file_matches(copy, name, volume, scratch, w);
  });
}

bool write_volumes_to_images(const std::vector<ImageWrite>& writes, const std::string& scratch, size_t& failed,
                             std::string& why) {
  std::vector<std::string> copies, backs;
  const std::string back_dir = scratch + "/read-back.d";  // where one run reads every copy back
  auto drop_backs = [&] {
    for (const std::string& b : backs) unlink(b.c_str());
    rmdir(back_dir.c_str());
  };
  auto drop = [&](size_t from) {
    for (size_t i = from; i < copies.size(); ++i) unlink(copies[i].c_str());
    drop_backs();
  };
  // from is the first copy to delete. It is 0 until the renames start; if the rename of index 1 of
  // three fails, image 0 is already new and only copies 1 and 2 are dropped.
  auto fail = [&](size_t i, const std::string& w, size_t from) {
    failed = i;
    why = w;
    drop(from);
    return false;
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    copies.push_back(image_copy_name(writes[i].image));
    backs.push_back(scratch + "/read-back." + std::to_string(i));
    unlink(copies[i].c_str());  // a killed job's
    unlink(backs[i].c_str());
    std::string w;
    if (!copy_file(writes[i].image, copies[i], w)) {
      copies.pop_back();
      return fail(i, w, 0);
    }
  }
  // each step for all the copies at once; the first failure, in order, counts
  auto step = [&](const std::function<bool(size_t, MtoolsCall&)>& make, const char* program) {
    std::vector<MtoolsCall> calls;
    // Maps a run back to its write, since make may skip some. If only writes 0 and 2 have old
    // volumes, of is {0, 2} and a failure of run 1 is reported as write 2.
    std::vector<size_t> of;
    for (size_t i = 0; i < writes.size(); ++i) {
      MtoolsCall c;
      if (make(i, c)) {
        calls.push_back(std::move(c));
        of.push_back(i);
      }
    }
    std::vector<MtoolsRun> runs = run_mtools_together(calls);
    for (size_t j = 0; j < runs.size(); ++j)
      if (!mtools_succeeded(runs[j])) return fail(of[j], mtools_failure(program, runs[j]), 0);
    return true;
  };
  bool ok = step(
                [&](size_t i, MtoolsCall& c) {
                  // With no old volumes there is no file to name to mdel, so no run is made for
                  // this image.
                  if (writes[i].old.empty()) return false;
                  c = {"mdel", {"-i", copies[i]}};
                  for (const std::string& n : writes[i].old) c.args.push_back(medium_root_name(n));
                  return true;
                },
                "mdel") &&
            step(
                [&](size_t i, MtoolsCall& c) {
                  c = {"mcopy", {"-n", "-D", "o", "-i", copies[i], writes[i].volume, medium_root_name(writes[i].name)}};
                  return true;
                },
                "mcopy") &&
            (read_back_at_once(writes, copies, back_dir, backs) ||
             step(
                 [&](size_t i, MtoolsCall& c) {
                   // Reached only when the shared read-back did not go through; backs then still
                   // holds the separate names given at the start.
                   c = {"mcopy", {"-n", "-i", copies[i], medium_root_name(writes[i].name), backs[i]}};
                   return true;
                 },
                 "mcopy"));
  if (!ok) return false;
  for (size_t i = 0; i < writes.size(); ++i) {
    std::string w;
    // No image has been renamed yet, so one difference here still leaves all of them as they were.
    if (!same_bytes(writes[i].volume, backs[i], w)) return fail(i, w, 0);
  }
  // every copy on its way to the disk at once, then each waited for
  size_t unflushed = 0;
  if (!fsync_paths(copies, unflushed)) return fail(unflushed, copies[unflushed] + ": " + std::strerror(errno), 0);
  std::vector<std::string> dirs;
  bool renamed = true;
  for (size_t i = 0; i < writes.size() && renamed; ++i) {
    renamed = rename(copies[i].c_str(), writes[i].image.c_str()) == 0;
    // Does not return at once, because the directories of the renames already made still have to
    // be flushed below.
    if (!renamed) fail(i, writes[i].image + ": " + std::strerror(errno), i);
    else if (std::find(dirs.begin(), dirs.end(), parent_dir(writes[i].image)) == dirs.end())
      dirs.push_back(parent_dir(writes[i].image));
  }
  // the renames made, each directory's entries once
  for (const std::string& d : dirs) fsync_path(d, O_RDONLY | O_DIRECTORY);
  if (!renamed) return false;
  drop_backs();
  return true;
}

bool clear_volumes_from_image(const std::string& image, std::string& why) {
  MediumState st;
  if (!read_medium(image, st, why)) return false;
  // Without volumes the image is left alone, which saves a whole copy and a rename.
  if (medium_volumes(st).empty()) return true;
  return replace_image(image, "", why, [](const std::string& copy, std::string& w) { return delete_volumes(copy, w); });
}

bool write_volume_to_disk(const std::string& device, const std::string& volume, const std::string& name,
                          const std::string& scratch, std::string& why) {
  MediumState st;
  if (!read_medium(device, st, why)) return false;
  struct stat vs {};
  if (stat(volume.c_str(), &vs) != 0) {
    why = volume + ": " + std::strerror(errno);
    return false;
  }
  uint64_t c = st.cluster_bytes ? st.cluster_bytes : 1;
  // Rounds up to whole clusters, as a file takes them on the disk: 1000 bytes in clusters of 512
  // need 1024. An unknown cluster size counts as 1, which avoids dividing by zero.
  uint64_t need = (static_cast<uint64_t>(vs.st_size) + c - 1) / c * c;
  if (need <= room_beside_previous(st)) {
    // beside the previous set's volumes until it reads back whole
    const std::string scratch_name = "KEEPSAKE.NEW";
    if (!put_file(device, volume, scratch_name, why) ||
        !medium_file_matches(device, scratch_name, volume, scratch, why)) {
      // The previous volumes are still there at this point. The result is ignored so that why
      // keeps the first reason.
      run_mtools("mdel", {"-i", device, medium_root_name(scratch_name)});
      return false;
    }
    // The old volumes go only now, and before the rename, because one of them may hold the final
    // name. The scratch name must not count as a volume for medium_volumes, or the new file would
    // go with them.
    if (!delete_volumes(device, why)) return false;
    MtoolsRun ren = run_mtools("mren", {"-i", device, medium_root_name(scratch_name), medium_root_name(name)});
    if (!mtools_succeeded(ren)) {
      why = mtools_failure("mren", ren);
      return false;
    }
  } else if (!delete_volumes(device, why) || !put_file(device, volume, name, why)) {
    return false;
  }
  fsync_path(device, O_RDONLY);
  // Compared under its final name in both cases, even when the scratch file has already matched.
  return medium_file_matches(device, name, volume, scratch, why);
}

// path should not exist yet, since a failed format removes whatever is there.
bool make_image_like(const MediumState& like, const std::string& path, std::string& why) {
  std::vector<std::string> args = {"-C", "-i", path};
  // The geometry is used only when all three numbers are known; otherwise the image becomes a 1440
  // KB floppy.
  if (like.tracks && like.heads && like.sectors) {
    args.insert(args.end(), {"-t", std::to_string(like.tracks), "-h", std::to_string(like.heads), "-s",
                             std::to_string(like.sectors)});
  } else {
    args.insert(args.end(), {"-f", "1440"});
  }
  args.push_back("::");
  MtoolsRun fmt = run_mtools("mformat", args);
  if (mtools_succeeded(fmt)) {
    fsync_path(path, O_RDONLY);
    return true;
  }
  unlink(path.c_str());
  why = mtools_failure("mformat", fmt);
  return false;
}
