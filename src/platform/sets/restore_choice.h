// What a restore takes back and how it treats the files already there:
// the patterns of a command-line restore (DOS paths relative to the set's
// root, with arj's wildcards) and the overwrite rule, set before the job
// and read by its arj run and by the staging mover.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class OverwriteRule {
  ask,     // arj's questions, answered on standard input
  older,   // only a host file older than the set's copy (arj's "exists, Overwrite?" case)
  never,   // only what is missing
  always,  // yes to every question
};

struct RestoreChoice {
  std::vector<std::string> patterns;  // DOS form; empty: the whole set
  OverwriteRule rule = OverwriteRule::ask;
};

void set_restore_choice(const RestoreChoice& choice);
const RestoreChoice& restore_choice();

// "ask", "older", "never", "always" (exactly); false for anything else.
bool read_overwrite_rule(const std::string& word, OverwriteRule& rule);

// Whether the DOS pattern selects the entry stored as name ('/' between
// its parts), by arj's rule for the names of an extraction, without case
// as DOS names go: a pattern without '\' matches the entry's last part in
// every directory; one with '\' is split at its last '\', the part before
// it names the entry's directory exactly (no wildcards there), the part
// after it matches the entry's last part ('*', '?', '[...]'). A leading
// '\' (the set's root) is dropped.
bool restore_pattern_selects(std::string_view dos_pattern, std::string_view name);

// The patterns to hand arj for one DOS pattern, so that arj, which
// matches with case, extracts what restore_pattern_selects selects among
// names: the directory part spelled as the names spell it (one pattern per
// spelling; as typed when no name has it), the last part with each letter
// as a set of its two cases.
std::vector<std::string> arj_patterns_for(std::string_view dos_pattern, const std::vector<std::string>& names);

// A restore's host directory (a DOS path), made when it is missing and the
// directory it goes in is there. False with the reason when it is neither
// there nor can be made; true when it is a directory now.
bool make_restore_directory(const std::string& dos_path, std::string& why);
