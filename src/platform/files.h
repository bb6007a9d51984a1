// Numbered text files 1-7, as the BASIC run-time offers them. Every failure
// raises its error number; a failed step has no effect.
#pragma once
#include <string>

enum class FileMode { input, output, append };

void open_file(const std::string& dos_name, int number, FileMode mode);
// The next line without its line end (CR LF or LF). Untouched on failure
// (error 62 past the end of the file).
void read_line(int number, std::string& line);
void write_text(int number, const std::string& text, bool line_end = true);  // line end is CR LF
void close_file(int number);
void close_all_files();
void delete_file(const std::string& dos_name);
bool file_is_open(int number);
// The error number of a failed host call, by its errno (see the table in
// the docs): 53, 61, 75 or 76.
int error_for_errno(int err, bool parent_exists);
