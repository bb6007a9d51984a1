/*
 * Reads and writes text files through a table of numbered slots, each holding a host descriptor,
 * its mode and a read-ahead buffer. open_file resolves the DOS name and fills a slot; the reading,
 * writing and closing calls then find it by number, and an fd below 0 marks a free slot. Failures
 * go to raise_error, which comes back when the handler passes the error over, so each raise here
 * also returns from its function.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {
struct OpenFile {
  int fd = -1;
  FileMode mode = FileMode::input;
  std::string buffer;  // read ahead
  size_t pos = 0;
  bool eof = false;
};
// The file number is the index itself; slot 0 stays unused because valid_number starts at 1.
OpenFile g_files[8];

// Scratch and probe files are never written through a symbolic link.
bool scratch_name(const std::string& host_name) {
  static const char* kNames[] = {"TEMP.@@@", "TEMPWORK.BAT", "TEMP.$$$", "TEST.TMP"};
  std::string n = ucase(host_name);
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

bool valid_number(int number) { return number >= 1 && number <= 7; }

bool fill(OpenFile& f) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.eof = true;
      return false;
    }
    // Bytes already handed out are dropped first, so the buffer holds only unread text and pos
    // must restart at 0.
    f.buffer.erase(0, f.pos);
    f.pos = 0;
    f.buffer.append(buf, static_cast<size_t>(n));
    return true;
  }
}
}  // namespace

int error_for_errno(int err, bool parent_exists) {
  switch (err) {
    case ENOENT: return parent_exists ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    default: return kErrAccess;  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ELOOP, ...
  }
}

void open_file(const std::string& dos_name, int number, FileMode mode) {
  if (!valid_number(number)) return raise_error(kErrBadFileNumber);
  if (g_files[number].fd >= 0) return raise_error(kErrFileAlreadyOpen);
  DosPath p = resolve_dos_path(dos_name);
  if (p.error) return raise_error(p.error);
  // This also guarantees that components.back() below has an element.
  if (p.components.empty()) return raise_error(kErrAccess);  // the root itself
  if (mode == FileMode::input && !p.exists) return raise_error(kErrFileNotFound);
  int flags = O_CLOEXEC;
  if (mode == FileMode::input) flags |= O_RDONLY;
  if (mode == FileMode::output) flags |= O_WRONLY | O_CREAT | O_TRUNC;
  if (mode == FileMode::append) flags |= O_WRONLY | O_CREAT | O_APPEND;
  if (mode != FileMode::input && scratch_name(p.components.back())) flags |= O_NOFOLLOW;
  int fd = open(p.host.c_str(), flags, 0666);
  if (fd < 0) return raise_error(error_for_errno(errno, true));
  struct stat st {};
  // Opening a directory for reading succeeds on the host, so it has to be caught here. The slot is
  // filled only afterwards, which leaves the number free after a failure.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return raise_error(kErrAccess);
  }
  g_files[number] = OpenFile{};
  g_files[number].fd = fd;
  g_files[number].mode = mode;
}

void read_line(int number, std::string& line) {
  if (!valid_number(number) || g_files[number].fd < 0 || g_files[number].mode != FileMode::input)
    return raise_error(kErrBadFileNumber);
  OpenFile& f = g_files[number];
  // Error 62 is raised only if nothing at all is left to read.
  if (f.pos >= f.buffer.size() && (f.eof || !fill(f))) return raise_error(kErrInputPastEnd);
  std::string out;
  for (;;) {
    // A line may span several blocks, so pieces are joined until a line end or the end of the
    // file. A CR LF B without a final line end gives A, then B, then error 62.
    size_t nl = f.buffer.find('\n', f.pos);
    if (nl != std::string::npos) {
      out += f.buffer.substr(f.pos, nl - f.pos);
      f.pos = nl + 1;
      break;
    }
    out += f.buffer.substr(f.pos);
    f.pos = f.buffer.size();
    if (f.eof || !fill(f)) break;
  }
  // Done after joining, so a CR and LF that fell into different blocks are still removed together.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  line = out;
}

void write_text(int number, const std::string& text, bool line_end) {
  if (!valid_number(number) || g_files[number].fd < 0 || g_files[number].mode == FileMode::input)
    return raise_error(kErrBadFileNumber);
  std::string data = text;
  if (line_end) data += "\r\n";
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    // write may take only part of the data, so p and left advance until the rest is out.
    ssize_t n = write(g_files[number].fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return raise_error(n < 0 ? error_for_errno(errno, true) : kErrDiskFull);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void close_file(int number) {
  if (!valid_number(number)) return raise_error(kErrBadFileNumber);
  if (g_files[number].fd < 0) return;  // closing a closed number is harmless, as in BASIC
  int fd = g_files[number].fd;
  // The slot is freed before close, so the number can be opened again even if close reports an
  // error.
  g_files[number] = OpenFile{};
  if (close(fd) != 0 && errno != EINTR) return raise_error(error_for_errno(errno, true));
}

void close_all_files() {
  for (int i = 1; i <= 7; ++i) {
    if (g_files[i].fd >= 0) close(g_files[i].fd);
    g_files[i] = OpenFile{};
  }
}

void delete_file(const std::string& dos_name) {
  DosPath p = resolve_dos_path(dos_name);
  if (p.error) return raise_error(p.error);
  if (!p.exists) return raise_error(kErrFileNotFound);
  if (p.is_directory) return raise_error(kErrAccess);
  if (unlink(p.host.c_str()) != 0) return raise_error(error_for_errno(errno, true));
}

bool file_is_open(int number) { return valid_number(number) && g_files[number].fd >= 0; }
