#include "platform/arj/arj_headers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {
const size_t kMaxBasicHeader = 2600;   // arj's own limit
const size_t kMaxNames = 4000000;      // far more than a volume can hold
// A volume of a set (1.44 MB at most) is read with a read or two: one
// read per header cost more than arj's own listing of it.
const size_t kWindow = 1 << 20;

// A volume read through a large window: the headers lie close together,
// and a read of each would cost more than what it reads.
// The window's memory, kept for the next volume read on the same thread
// and never cleared first (every byte used is read into it): a volume set
// is read volume after volume, and filling a fresh megabyte with zeros for
// each cost more than reading it.
struct WindowMemory {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  char* take(size_t n) {
    if (n > capacity) {
      bytes.reset(new char[n]);
      capacity = n;
    }
    return bytes.get();
  }
};
thread_local WindowMemory t_window;

struct Reader {
  int fd = -1;
  off_t size = 0;
  const char* window = nullptr;
  size_t window_size = 0;
  off_t window_at = 0;

  // n bytes at off into out; false past the end or on a read error.
  bool get(off_t off, size_t n, const unsigned char*& out) {
    if (off < 0 || off + static_cast<off_t>(n) > size) return false;
    if (!window || off < window_at || off + static_cast<off_t>(n) > window_at + static_cast<off_t>(window_size)) {
      size_t want = n > kWindow ? n : kWindow;
      if (off + static_cast<off_t>(want) > size) want = static_cast<size_t>(size - off);
      char* into = t_window.take(want);
      window = nullptr;
      size_t got = 0;
      while (got < want) {
        ssize_t r = pread(fd, into + got, want - got, off + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
      }
      window = into;
      window_size = want;
      window_at = off;
    }
    out = reinterpret_cast<const unsigned char*>(window) + (off - window_at);
    return true;
  }
};

uint32_t le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// One header at off: its basic header (without the id and size), and the
// offset after its extended headers. Size 0 is the end of the archive.
bool header_at(Reader& r, off_t& off, std::string& basic, bool& end) {
  const unsigned char* p;
  if (!r.get(off, 4, p) || p[0] != 0x60 || p[1] != 0xea) return false;
  size_t size = le(p + 2, 2);
  end = size == 0;
  if (end) return true;
  if (size > kMaxBasicHeader || !r.get(off + 4, size, p)) return false;
  basic.assign(reinterpret_cast<const char*>(p), size);
  off += 4 + static_cast<off_t>(size) + 4;  // and the basic header's CRC
  for (;;) {                                // extended headers, each with its CRC
    if (!r.get(off, 2, p)) return false;
    size_t ext = le(p, 2);
    off += 2;
    if (ext == 0) return true;
    off += static_cast<off_t>(ext) + 4;
  }
}
// The name and comment fields after the first part of a basic header.
bool name_and_comment(const std::string& basic, ArjName& out) {
  size_t first = static_cast<unsigned char>(basic[0]);
  size_t name_end = first < basic.size() ? basic.find('\0', first) : std::string::npos;
  size_t comment_end = name_end == std::string::npos ? name_end : basic.find('\0', name_end + 1);
  if (comment_end == std::string::npos) return false;
  out.name = basic.substr(first, name_end - first);
  out.comment = basic.substr(name_end + 1, comment_end - name_end - 1);
  return true;
}
}  // namespace

bool read_arj_names(const std::string& path, std::string& archive_comment, std::vector<ArjName>& names) {
  names.clear();
  archive_comment.clear();
  Reader r;
  r.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (r.fd < 0) return false;
  struct stat st {};
  bool ok = fstat(r.fd, &st) == 0 && S_ISREG(st.st_mode);
  r.size = st.st_size;
  off_t off = 0;
  std::string basic;
  bool end = false;
  ArjName main;
  ok = ok && header_at(r, off, basic, end) && !end && name_and_comment(basic, main);  // the archive's main header
  archive_comment = main.comment;
  while (ok) {
    ArjName entry;
    if (!header_at(r, off, basic, end)) {
      ok = false;
      break;
    }
    if (end) break;
    if (basic.size() < 30 || names.size() >= kMaxNames || !name_and_comment(basic, entry)) {
      ok = false;
      break;
    }
    names.push_back(std::move(entry));
    off += static_cast<off_t>(le(reinterpret_cast<const unsigned char*>(basic.data()) + 12, 4));  // the entry's data
  }
  close(r.fd);
  return ok;
}
