// What arj will not keep of a tree it backs up: found before arj starts,
// in one pass over the tree that never follows a link.
//
// arj (run in the directory, -r -a1, matching without case) stores an
// unreadable directory as an empty one, gives up the whole backup on an
// unreadable file, stores a symbolic link as an empty special entry that
// a restore then fails on, and stores FIFOs and devices as special entries
// (sockets it leaves out). None of those is kept whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class UnkeptKind { unreadable_directory, unreadable_file, symbolic_link, fifo, device, socket, unchecked_directory };

// "unreadable directory", "unreadable file", "symbolic link", "FIFO",
// "device", "socket", and for a directory the check could not open for
// want of descriptors or memory (EMFILE, ENFILE, ENOMEM), which is no
// fault of the directory, "not checked: no descriptor or memory left".
const char* unkept_kind_text(UnkeptKind kind);

struct UnkeptEntry {
  std::string path;  // relative to the directory checked, DOS form: SUB\FILE.TXT
  UnkeptKind kind;
};

struct TreeCheck {
  // The first keep_first of them, in the order of a walk that takes each
  // directory's names in byte order and goes into a subdirectory where its
  // name comes.
  std::vector<UnkeptEntry> entries;
  size_t count = 0;  // all of them
  // EMFILE, ENFILE or ENOMEM when a directory could not be opened for want
  // of descriptors or memory: the check is not whole, and no directory is
  // called unreadable for it; 0 otherwise.
  int resource_errno = 0;
};

// Every entry below host_dir (not host_dir itself) that arj would not store
// whole and that no exclusion pattern leaves out. Patterns are as arj takes
// them: host form, `/` separators, matched without case (-h*). When host_dir
// itself cannot be read, the only entry is an unreadable directory with an
// empty path.
//
// A pattern without a `/` matches the name in every directory. One with a
// `/` is split at its last `/`: the part before it matches the entry's
// directory (relative, no leading `./`; `*`, `?` and `[...]` also match a
// `/` there), the part after it the entry's name, where nothing after the
// `/` matches every name; it never matches an entry at the top level.
// Excluding a directory leaves out that entry only: arj still stores what
// is in it, so an unreadable directory is reported unless the patterns
// leave out every name that could be in it.
TreeCheck entries_arj_cannot_keep(const std::string& host_dir, const std::vector<std::string>& exclusion_patterns,
                                  size_t keep_first = 10);

// The patterns of a list file (`-x!`) as arj reads it: one a line (LF; a CR
// stays part of its pattern), blanks and tabs trimmed at both ends, empty
// lines skipped.
std::vector<std::string> arj_list_patterns(const std::string& list_text);

// arj's wildcard match without case: `*` any run, `?` any one character,
// `[...]` one of a set (ranges a-z, `!` first negates; `^` is an ordinary
// character); an unclosed `[` matches nothing.
bool arj_wildcard_match(std::string_view pattern, std::string_view text);

// Whether arj leaves out the entry at rel_path (host form, relative) by the
// patterns, or as one of its own work files (ARJTEMP.$??).
bool arj_excludes(const std::vector<std::string>& patterns, std::string_view rel_path);

// The same check beside arj: begun before arj starts and collected once it
// has ended, where only the outcome needs its answer. Where this process
// may run on more than one core, the walk runs on a thread of its own
// (the top's listing is taken here first); on one core it runs here and
// now, as entries_arj_cannot_keep. One check at a time.
void tree_check_begin(const std::string& host_dir, const std::vector<std::string>& exclusion_patterns,
                      size_t keep_first = 10);
// Its result, once its walk has ended (waiting for it).
TreeCheck tree_check_end();

// What the check that runs (or ran last) has counted so far: the readable
// regular files below the directory that no pattern leaves out, and their bytes (counted only beside arj, where a
// core of its own pays for it); whole once the walk has ended. Readable
// from any thread at any time: the progress line reads it while arj runs.
struct TreeTotals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  bool bytes_counted = false;
  bool whole = false;
};
TreeTotals tree_check_totals();
