// DOS paths on a case-sensitive Linux file system.
#pragma once
#include <string>
#include <vector>

struct DosPath {
  int error = 0;                       // 0, or the error number the path itself gives
  char drive = 0;
  std::vector<std::string> components; // host names below the drive root
  std::string host;                    // the host path
  bool exists = false;                 // the last component exists (the root always does)
  bool is_directory = false;
  bool trailing_separator = false;     // the path ends in '\\' or '/'
};

enum class PathRule {
  // Files: every directory component must exist and be a directory; new
  // names must be names DOS could hold.
  strict,
  // The archiver's arguments: a missing component keeps its name as
  // written and the ones below it too; names are not checked (the archiver
  // judges them). Only a drive gives an error.
  lenient,
};

// Resolves a DOS path. Existing components are found case-insensitively
// (among names that differ only in case the first in byte order wins); the
// last component may be missing and keeps its name as written. Leniently,
// the components of the current directory are taken as the host names
// they are. Errors: 76 for an invalid or unmapped drive (drive is 0 for an
// invalid one); strictly also 76 for a missing or invalid directory
// component, 75 for an invalid last component.
DosPath resolve_dos_path(const std::string& dos_path, PathRule rule = PathRule::strict);
// Whether DOS could hold the name (no blank inside, no control character,
// none of " * + , / : ; < = > ? [ ] |).
bool valid_dos_name(const std::string& name);
// The host name in directory dir that the DOS name denotes; empty if none.
std::string find_host_name(const std::string& dir, const std::string& name);
