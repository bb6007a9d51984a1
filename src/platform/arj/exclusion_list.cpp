/*
 * Decides whether the exclusion list can be used, and hands it over open if asked. Both public
 * checks go through look, so they judge by the same rules and differ only in whether the
 * descriptor is kept. The file is opened in either case, which is how an unreadable one is found
 * out.
 */
#include "platform/arj/exclusion_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/runtime/text.h"

namespace {
// A file of exactly 16777216 bytes still passes; the message in look repeats this limit.
constexpr off_t kMaxListBytes = 16 << 20;  // no real list comes near it

ExclusionListState look(const std::string& dos, bool keep_open) {
  ExclusionListState s;
  DosPath p = resolve_dos_path(dos, PathRule::lenient);
  if (p.error) return s;  // an unmapped drive: the job reports it itself
  s.host = p.host;
  // never waited on (a FIFO), never through a device: looked at first
  struct stat st {};
  if (stat(s.host.c_str(), &st) != 0) {
    // Saved because the lstat below may overwrite errno.
    int err = errno;
    struct stat link {};
    if (err == ENOENT && lstat(s.host.c_str(), &link) == 0) {
      s.state = ExclusionList::unusable;
      s.why = "it is a link to nothing";
      return s;
    }
    if (err == ENOENT) return s;
    errno = err;
    s.state = ExclusionList::unusable;
    s.why = std::strerror(errno);
    return s;
  }
  // Set ahead of the checks, so each early return below only has to give its reason.
  s.state = ExclusionList::unusable;
  if (S_ISDIR(st.st_mode)) {
    s.why = "it is a directory";
    return s;
  }
  if (!S_ISREG(st.st_mode)) {
    s.why = "it is not a regular file";
    return s;
  }
  if (st.st_size > kMaxListBytes) {
    s.why = "it is larger than 16 MiB";
    return s;
  }
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place.
  int fd = open(s.host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat now {};
  if (fd < 0) {
    s.why = errno == ENOENT ? "it went away" : std::strerror(errno);
    return s;
  }
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {  // replaced since it was looked at
    close(fd);
    s.why = "it is not a regular file";
    return s;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  s.state = ExclusionList::usable;
  if (keep_open)
    s.fd = fd;
  else
    close(fd);
  return s;
}
}  // namespace

ExclusionListState exclusion_list_state(const std::string& dos) { return look(dos, false); }
ExclusionListState open_exclusion_list(const std::string& dos) { return look(dos, true); }

std::string exclusion_list_name(const std::string& dos, const ExclusionListState& s) {
  return ucase(dos) + " (" + s.host + ")";
}
