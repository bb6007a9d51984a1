/*
 * Gives a job a locked directory of its own and clears away those of jobs that are gone.
 * make_work_dir tidies, creates, locks and then checks the result; the destructor of WorkDir
 * removes the tree and lets go of the lock. That lock is what tells a directory in use from a
 * leftover.
 */
#include "platform/sets/arj_work_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/host_io.h"
#include "platform/runtime/exit_notes.h"
#include "platform/sets/job_lock.h"

namespace {
constexpr const char* kWorkPrefix = "keepsake-arj-";

// Removes the work directories that jobs which are gone (killed: their
// lock is free) left in dir: only directories of this user, never a link.
void tidy_old_work_dirs(const std::string& dir) {
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  for (const std::string& n : names_in_directory(d)) {
    if (n.rfind(kWorkPrefix, 0) != 0) continue;
    int f = openat(d, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (f < 0) continue;
    bool ours = fstat(f, &st) == 0 && st.st_uid == geteuid();
    // directory_in_use also answers true when it cannot tell, so in doubt the directory stays.
    bool gone = ours && !directory_in_use(f);
    close(f);
    if (gone) remove_tree(dir + (dir.back() == '/' ? "" : "/") + n);
  }
  close(d);
}

}  // namespace

WorkDir::~WorkDir() {
  // An empty path means make_work_dir did not succeed, so nothing is left to remove.
  if (path.empty()) return;
  if (!remove_tree(path.substr(0, path.size() - 1)))
    add_exit_note("arj's work directory " + path + " could not be removed (" + std::strerror(errno) + ")");
  // Released only after the removal, so a later job's tidy does not start on the same tree
  // meanwhile.
  if (lock >= 0) close(lock);
}

bool make_work_dir(const std::string& dir, const std::string& dos, WorkDir& w, std::string& why) {
  tidy_old_work_dirs(dir);
  std::string tmpl = dir + (dir.back() == '/' ? "" : "/") + kWorkPrefix + "XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {  // made exclusively, mode 0700
    why = "cannot make a work directory for arj in " + dos + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string made = buf.data();
  int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int err = errno;
  if (fd >= 0) {
    w.lock = lock_own_directory(fd);
    // Kept before close, which may change errno.
    err = errno;
    close(fd);
  }
  if (w.lock < 0) {
    rmdir(made.c_str());
    why = "cannot use a work directory for arj in " + dos + " (" + std::strerror(err) + ")";
    return false;
  }
  // a later job's tidy may have taken it between its making and its lock
  struct stat held {}, named {};
  // The lock belongs to the inode, not the name: both must still be the same directory.
  if (fstat(w.lock, &held) != 0 || lstat(made.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(w.lock);
    w.lock = -1;
    why = "the work directory for arj in " + dos + " went away as it was made";
    return false;
  }
  // Set last, so the destructor acts only on a directory known to be held.
  w.path = made + "/";
  w.name = made.substr(made.find_last_of('/') + 1);
  return true;
}
