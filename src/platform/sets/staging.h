// A restore in one pass that never cuts a file short: arj extracts the set
// into a fresh staging directory inside the host directory (so on the same
// file system), and only when the extraction was whole do the files go
// into place, each by one rename over the old copy, after arj's overwrite
// questions have been asked and answered. No link in the host tree is
// ever followed, and nothing is written outside it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/sets/job_names.h"


// The file each staging directory holds from its making on, the sign that
// this program made it. No set this program writes holds a name beginning
// with '.' at its top level (arj would hang on it), so none meets it.
inline constexpr const char* kStagingMarker = ".keepsake-staging";

// Removes a staging directory that a job ended by force left in the
// current directory (the host directory), only when it is provably this
// program's own: a directory (not a link), owned by this user, holding the
// marker. Anything else at that name (a user's own directory, another
// user's, a link, a file) is never touched: false, with the reason naming
// it. True when nothing is there, or the leftover is gone.
bool remove_leftover_staging(std::string& why);

// For arj's extraction into host_target (a host directory, ending in '/';
// dos_target is how the job named it): makes a fresh staging directory in
// it (exclusively: never one that stands there), owned by this process,
// mode 0700, holding the marker, and returns a descriptor of it for
// arj to start in (this module closes it when the restore ends). -1 with
// the reason when it cannot be made. questions are the overwrite questions
// asked before the staged files go into place, in the archiver's words.
struct OverwriteQuestions {
  // the question for a file (its name as shown): whether the host's copy
  // is the same age as the set's or newer
  std::string (*question)(const std::string& name, bool same_or_newer);
  // an answer: 'y', 'n', 'a' (yes to all later ones), 'q', or 0 when the
  // question is to be asked again
  char (*answer)(const std::string& line);
};
int begin_staging(const std::string& host_target, const std::string& dos_target, OverwriteQuestions questions,
                  std::string& why);

enum class StagedRestore {
  none,         // no extraction was staged
  in_place,     // every staged file went into place
  some_left,    // some were not put in place (each named in the reason lines)
  stopped,      // q, an interrupt or a termination at a question: nothing moved
  input_ended,  // standard input ended at a question: nothing moved
  not_whole,    // the extraction was not whole: nothing moved
  no_room,      // the host drive had no room for a directory or a name
  failed,       // a file could not be put in place (an I/O error)
};
// Once arj has run: when go_ahead (the job saw arj extract the set whole
// and its batch file end in success), asks arj's overwrite questions (standard input, at a terminal or piped alike) and
// then moves the staged files into the host directory; in every case the
// staging directory is removed afterwards. Every file of the host tree is
// at every moment its old copy or the set's whole one.
StagedRestore finish_staged_restore(bool go_ahead);
// Every entry arj extracted into the staging directory so far, relative to
// it ('/' between the parts), the marker left out.
std::vector<std::string> staged_entry_names();
// "N files restored, M files left as they were, K files refused": the
// reason line of a restore that went ahead.
std::string restore_count_line(size_t restored, size_t kept, size_t refused);

