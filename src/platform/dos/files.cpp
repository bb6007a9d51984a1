#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/host/host_io.h"
#include "platform/host/probe_files.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/text.h"

namespace {
struct OpenFile {
  int fd = -1;
  FileMode mode = FileMode::input;
  std::string buffer;  // read ahead
  size_t pos = 0;
  size_t taken = 0;  // bytes read from the file so far
  bool eof = false;
  bool batch = false;   // the job's batch file, being written
  std::string written;  // what went into it
};

// The batch file as it was written and closed.
struct WrittenBatch {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string data;
};

struct FilesState {
  OpenFile open[8];  // by file number; 0 is never used
  WrittenBatch batch;
  WrittenBatch output;  // the last file a redirection wrote
  std::string output_host;
  // Why a file was not written whole, by number: from a failed open,
  // write, commit or close until the number is opened again.
  std::string trouble[8];
};
FilesState g_files;

const char* const kBatchName = "TEMPWORK.BAT";
// A file read here holds a line or a word; no real one comes near this.
constexpr off_t kMaxInputFile = 1 << 20;

bool valid_number(int number) { return number >= 1 && number <= 7; }

bool fill(OpenFile& f) {
  char buf[4096];
  for (;;) {
    // one that grows past the cap after it was opened ends there
    if (f.taken >= static_cast<size_t>(kMaxInputFile)) {
      f.eof = true;
      return false;
    }
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.eof = true;
      return false;
    }
    f.buffer.erase(0, f.pos);
    f.pos = 0;
    f.buffer.append(buf, static_cast<size_t>(n));
    f.taken += static_cast<size_t>(n);
    return true;
  }
}

// A write, commit or close that failed: the disk is full, or it failed to
// take the data. Either way the step is passed over, and file_trouble says
// what went wrong.
int write_error_for(int err) { return err == ENOSPC || err == EDQUOT ? kErrDiskFull : kErrDeviceIO; }

// Opens without blocking and, for the program's own files, without
// following a link and only as a regular file. -1 with errno set on failure.
int open_safely(const std::string& host, int flags, bool own_file, mode_t mode) {
  return open_without_waiting(host, flags, mode, OpenRule{!own_file, own_file});
}

// Reads host into data only while it is the very file that was written
// (same device and inode, reached without a link) and holds its bytes.
enum class AsWritten { same, unopenable, replaced, changed };
AsWritten read_as_written(const std::string& host, const WrittenBatch& written, std::string& data) {
  int fd = open_safely(host, O_RDONLY, true, 0);
  if (fd < 0) return AsWritten::unopenable;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && st.st_dev == written.dev && st.st_ino == written.ino;
  if (same) read_all(fd, data, written.data.size());
  close(fd);
  if (!same) return AsWritten::replaced;
  return data == written.data ? AsWritten::same : AsWritten::changed;
}
}  // namespace

bool program_file_name(const std::string& name) {
  static const char* kNames[] = {"KEEPSAKE.LOG", "TEMP.@@@", "TEMPWORK.BAT", "TEMP.$$$", "TEST.TMP"};
  std::string n = ucase(name);
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

int error_for_errno(int err) {
  switch (err) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    case EIO: return kErrDeviceIO;
    default: return kErrAccess;  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ELOOP, ENXIO, ...
  }
}

void open_file(const std::string& dos_name, int number, FileMode mode) {
  at_program_end(close_all_files);  // whichever way the program ends
  if (!valid_number(number)) return raise_error(kErrBadFileNumber, dos_name);
  if (g_files.open[number].fd >= 0) return raise_error(kErrFileAlreadyOpen, dos_name);
  g_files.trouble[number] = "it could not be opened";
  DosPath p = resolve_dos_path(dos_name);
  if (p.error) return raise_error(p.error, dos_name);
  if (p.components.empty()) return raise_error(kErrAccess, dos_name);  // the root itself
  if (mode == FileMode::input && !p.exists) return raise_error(kErrFileNotFound, dos_name);
  const std::string& name = p.components.back();
  bool own = program_file_name(name);
  bool batch = mode == FileMode::output && ucase(name) == kBatchName;
  int flags = 0;
  mode_t perms = 0666;
  if (mode == FileMode::input) flags |= O_RDONLY;
  if (mode == FileMode::output) flags |= O_WRONLY | O_CREAT | O_TRUNC;
  if (mode == FileMode::append) flags |= O_WRONLY | O_CREAT | O_APPEND;
  if (batch) {
    flags |= O_EXCL;  // a fresh file, never one somebody else prepared
    perms = 0600;
    g_files.batch = WrittenBatch{};
  }
  // a probe file the program makes itself is its own to remove at the end
  bool probe = mode == FileMode::output && ucase(name) == "TEST.TMP";
  int fd = probe ? open_safely(p.host, flags | O_EXCL, own, perms) : -1;
  if (fd >= 0) probe_file_created(p.host, fd);
  if (fd < 0 && (!probe || errno == EEXIST)) fd = open_safely(p.host, flags, own, perms);
  if (fd < 0) {
    int err = errno;
    g_files.trouble[number] = std::string("it could not be opened (") + std::strerror(err) + ")";
    return raise_error(error_for_errno(err), dos_name);
  }
  struct stat st {};
  if (mode == FileMode::input && (fstat(fd, &st) != 0 || st.st_size > kMaxInputFile)) {
    close(fd);
    add_exit_note(dos_name + " was not read: it is larger than 1 MiB");
    return raise_error(kErrAccess, dos_name);
  }
  g_files.trouble[number] = "";
  g_files.open[number] = OpenFile{};
  g_files.open[number].fd = fd;
  g_files.open[number].mode = mode;
  g_files.open[number].batch = batch;
}

void read_line(int number, std::string& line) {
  if (!valid_number(number) || g_files.open[number].fd < 0 || g_files.open[number].mode != FileMode::input)
    return raise_error(kErrBadFileNumber);
  OpenFile& f = g_files.open[number];
  if (f.pos >= f.buffer.size() && (f.eof || !fill(f))) return raise_error(kErrInputPastEnd);
  std::string out;
  for (;;) {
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
  if (!out.empty() && out.back() == '\r') out.pop_back();
  line = out;
}

void write_text(int number, const std::string& text, bool line_end) {
  if (!valid_number(number) || g_files.open[number].fd < 0 || g_files.open[number].mode == FileMode::input)
    return raise_error(kErrBadFileNumber);
  OpenFile& f = g_files.open[number];
  std::string data = text;
  if (line_end) data += "\r\n";
  size_t n = write_all(f.fd, data.data(), data.size());
  if (f.batch) f.written.append(data.data(), n);
  if (n < data.size()) {
    int err = errno;
    if (g_files.trouble[number].empty())
      g_files.trouble[number] = std::string("writing it failed (") + std::strerror(err) + ")";
    raise_error(write_error_for(err));
  }
}

void commit_file(int number) {
  if (!valid_number(number) || g_files.open[number].fd < 0 || g_files.open[number].mode == FileMode::input)
    return raise_error(kErrBadFileNumber);
  if (fsync(g_files.open[number].fd) == 0) return;
  int err = errno;
  if (g_files.trouble[number].empty())
    g_files.trouble[number] = std::string("it could not be flushed to the disk (") + std::strerror(err) + ")";
  raise_error(write_error_for(err));
}

const std::string& file_trouble(int number) {
  static const std::string kNone;
  return valid_number(number) ? g_files.trouble[number] : kNone;
}

void close_file(int number) {
  if (!valid_number(number)) return raise_error(kErrBadFileNumber);
  if (g_files.open[number].fd < 0) return;  // closing a closed number is harmless, as in BASIC
  OpenFile f = std::move(g_files.open[number]);
  g_files.open[number] = OpenFile{};
  struct stat st {};
  // a batch file that did not go out whole is never taken for the one written
  bool known = f.batch && g_files.trouble[number].empty() && fstat(f.fd, &st) == 0;
  if (close(f.fd) != 0 && errno != EINTR) {
    int err = errno;
    if (g_files.trouble[number].empty())
      g_files.trouble[number] = std::string("closing it failed (") + std::strerror(err) + ")";
    return raise_error(write_error_for(err));
  }
  if (known) g_files.batch = WrittenBatch{true, st.st_dev, st.st_ino, std::move(f.written)};
}

void close_all_files() {
  for (int i = 1; i <= 7; ++i) {
    if (g_files.open[i].fd >= 0) close(g_files.open[i].fd);
    g_files.open[i] = OpenFile{};
  }
}

void files_reset() {
  close_all_files();
  g_files = FilesState{};
}

void delete_file(const std::string& dos_name) {
  DosPath p = resolve_dos_path(dos_name);
  if (p.error) return raise_error(p.error, dos_name);
  if (!p.exists) return raise_error(kErrFileNotFound, dos_name);
  if (p.is_directory) return raise_error(kErrAccess, dos_name);
  if (unlink(p.host.c_str()) != 0) return raise_error(error_for_errno(errno), dos_name);
  if (!p.components.empty() && ucase(p.components.back()) == kBatchName) g_files.batch = WrittenBatch{};
}

bool file_is_open(int number) { return valid_number(number) && g_files.open[number].fd >= 0; }

bool read_file_tail(const std::string& dos_name, size_t max_bytes, std::string& tail) {
  tail.clear();
  DosPath p = resolve_dos_path(dos_name);
  if (p.error || !p.exists || p.components.empty()) return true;
  int fd = open_safely(p.host, O_RDONLY, true, 0);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  off_t from = ok && st.st_size > static_cast<off_t>(max_bytes) ? st.st_size - static_cast<off_t>(max_bytes) : 0;
  ok = ok && lseek(fd, from, SEEK_SET) == from && read_all(fd, tail, max_bytes);
  close(fd);
  if (tail.size() > max_bytes) tail.erase(0, tail.size() - max_bytes);
  return ok;
}

bool remove_leftover(const std::string& dos_name, std::string& why) {
  DosPath p = resolve_dos_path(dos_name);
  if (p.error) {
    why = "cannot look for a leftover " + dos_name;
    return false;
  }
  if (!p.exists) return true;
  struct stat st {};
  if (lstat(p.host.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    why = "a directory stands where " + dos_name + " must go";
    return false;
  }
  if (unlink(p.host.c_str()) != 0 && errno != ENOENT) {
    why = "cannot remove the leftover " + dos_name + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool read_written_batch(const std::string& host_path, std::vector<std::string>& lines, std::string& why) {
  if (!g_files.batch.valid) {
    why = "this job did not write it";
    return false;
  }
  std::string data;
  switch (read_as_written(host_path, g_files.batch, data)) {
    case AsWritten::same: break;
    case AsWritten::unopenable:
      why = std::string("it cannot be opened as the file that was written (") + std::strerror(errno) + ")";
      return false;
    case AsWritten::replaced: why = "another file was put in its place"; return false;
    case AsWritten::changed: why = "it was changed after it was written"; return false;
  }
  lines = split_lines(data);
  return true;
}

bool write_fresh_output(const std::string& host, const std::string& data) {
  g_files.output = WrittenBatch{};
  struct stat st {};
  // a name prepared by somebody else is removed (a link itself), so that
  // what is read back later can only be this very file
  if (lstat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (unlink(host.c_str()) != 0 && errno != ENOENT) return false;
  }
  int fd = open_safely(host, O_WRONLY | O_CREAT | O_EXCL, true, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, data.data(), data.size()) == data.size() && fstat(fd, &st) == 0;
  int err = errno;
  if (close(fd) != 0 && errno != EINTR) ok = false;
  if (!ok) {
    errno = err;
    return false;
  }
  g_files.output = WrittenBatch{true, st.st_dev, st.st_ino, data};
  g_files.output_host = host;
  return true;
}

bool read_own_output(const std::string& dos_name, std::string& line, std::string& why) {
  DosPath p = resolve_dos_path(dos_name);
  if (p.error || !p.exists) {
    why = dos_name + " is not there";
    return false;
  }
  if (!g_files.output.valid || g_files.output_host != p.host) {
    why = dos_name + " was not written by this job";
    return false;
  }
  std::string data;
  switch (read_as_written(p.host, g_files.output, data)) {
    case AsWritten::same: break;
    case AsWritten::unopenable:
      why = dos_name + " cannot be opened as the file that was written (" + std::strerror(errno) + ")";
      return false;
    case AsWritten::replaced: why = "another file was put in the place of " + dos_name; return false;
    case AsWritten::changed: why = dos_name + " was changed after it was written"; return false;
  }
  std::vector<std::string> lines = split_lines(data);
  line = lines.empty() ? "" : lines[0];
  return true;
}
