// Numbered text files 1-7, as the BASIC run-time offers them. Every failure
// raises its error number; a failed step has no effect.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum class FileMode { input, output, append };

// The program's own files (KEEPSAKE.LOG, TEMP.@@@, TEMPWORK.BAT, TEMP.$$$,
// TEST.TMP) are opened only as regular files and never through a link:
// anything else there is error 75. A file opened for reading is a regular
// file of at most 1 MiB (error 75 otherwise), and reading stops there.
// TEMPWORK.BAT is created exclusively, readable by its owner only.
void open_file(const std::string& dos_name, int number, FileMode mode);
// The next line without its line end (CR LF or LF). Untouched on failure
// (error 62 past the end of the file).
void read_line(int number, std::string& line);
void write_text(int number, const std::string& text, bool line_end = true);  // line end is CR LF
void close_file(int number);
// Commits what was written to the disk, as DOS 3.3's commit (function 68h)
// does; the error number of the failure otherwise.
void commit_file(int number);
// Why the file last opened under number was not written whole (it could
// not be opened, or a write, commit or close failed: the first of these,
// with its cause); empty when all went well. Kept after it is closed, until
// the number is opened again.
const std::string& file_trouble(int number);
void close_all_files();
void files_reset();  // every file closed, no batch file written
void delete_file(const std::string& dos_name);
bool file_is_open(int number);
// The error number of a failed host call, by its errno (see the table in
// the docs): 53, 57, 61, 75 or 76.
int error_for_errno(int err);
bool program_file_name(const std::string& name);

// The last max_bytes (or fewer) of one of the program's own files, read
// without following a link and only from a regular file; empty when there
// is none. Never raises an error: false when the file is there but cannot
// be read.
bool read_file_tail(const std::string& dos_name, size_t max_bytes, std::string& tail);

// Removes whatever stands at dos_name (a link itself, never its target),
// raising nothing: true when nothing is there afterwards, else false with
// the reason.
bool remove_leftover(const std::string& dos_name, std::string& why);

// The batch file that this layer last wrote under the name TEMPWORK.BAT:
// its lines, read from host_path only while it is still that very file
// (same device and inode, reached without a link, same bytes). False, with
// the reason, otherwise.
bool read_written_batch(const std::string& host_path, std::vector<std::string>& lines, std::string& why);

// Output redirected by the interpreter ("ECHO ... > FILE"): whatever
// stands at host is removed first (a link itself, never its target; a
// directory is refused), and the file is created fresh, never through a
// link, readable by its owner only. This layer remembers the file and its
// bytes. False, with errno set, when it cannot be made or written.
bool write_fresh_output(const std::string& host, const std::string& data);
// The first line of the file a redirection last wrote under dos_name, read
// only while it is still that very file with the same bytes. False, with
// the reason, otherwise: nothing there, a file somebody else put there, a
// directory, a file changed since.
bool read_own_output(const std::string& dos_name, std::string& line, std::string& why);
