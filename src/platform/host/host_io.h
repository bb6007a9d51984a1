// The host's file system as this layer uses it: writes and reads that go
// to the end, opening without ever waiting, directory listings, removing
// a tree. The platform's files use these for whole reads and writes and
// for listings; the files that work relative to a directory descriptor
// or on a descriptor of their own (such as the staging mover, the job
// locks, the durability flush, the set's volumes, the tree check, arj's
// headers and its captured output) make those system calls themselves.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes all of data, going on after a signal, a short write and a full
// pipe. Returns the bytes written: size, or fewer with errno set (ENOSPC
// when the file took nothing more). Async-signal-safe.
size_t write_all(int fd, const char* data, size_t size);
// Reads to the end of the file, or until more than limit bytes are in out.
// False on a read error (what came before it stays in out).
bool read_all(int fd, std::string& out, size_t limit = SIZE_MAX);
// Splits text into lines without their ends (CR LF or LF).
std::vector<std::string> split_lines(const std::string& text);

struct OpenRule {
  bool follow_links = true;   // false: a link is never followed (ELOOP)
  bool regular_only = false;  // false: anything but a directory
};
// Opens path without ever waiting (a FIFO with no peer would wait for
// ever), then makes the descriptor blocking again. A directory is always
// refused. -1 with errno set on failure; a refused kind of file gives
// EACCES and sets *refused when given.
int open_without_waiting(const std::string& path, int flags, mode_t mode, OpenRule rule, bool* refused = nullptr);

// The least name (in byte order) in directory dir, other than "." and
// "..", that match accepts; "" when none does or dir cannot be read. The
// names of the last few directories are kept, and a directory is read in
// full again only when it may have changed in a way not seen: its own
// changes and any other program's are followed as they happen.
std::string least_name_where(const std::string& dir, const std::function<bool(std::string_view)>& match);
// Each entry of the directory open as dir_fd (dir names it), "." and ".."
// left out, in no particular order, with its d_type (DT_UNKNOWN where it
// is not known): from the kept listing of that very directory while it
// holds, else read in full now and kept, so that the lookups of names
// there and a walk of it share one listing. False when it cannot be read.
bool directory_entries(int dir_fd, const std::string& dir,
                       const std::function<void(const std::string& name, unsigned char type)>& each);
// Tests: called with the directory each time one is read in full.
void set_directory_read_observer(std::function<void(const std::string& dir)> observer);
// Whether changes are followed as they happen (inotify); without, a kept
// listing serves only until the directory changes at all.
bool directory_changes_followed();
// Lets go of every kept listing (the next use reads the directory).
void forget_directory_listings();

// The names in the directory open as dir_fd, "." and ".." left out, in
// byte order; none when it cannot be read. dir_fd stays open and unmoved.
std::vector<std::string> names_in_directory(int dir_fd);

// Removes path and everything below it. A link is removed itself, never
// followed. False when something is left.
bool remove_tree(const std::string& path);

// root and the components joined with single slashes ("/" when both are empty).
std::string host_join(const std::string& root, const std::vector<std::string>& components);
