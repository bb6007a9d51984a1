#include "platform/media/copy_in.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/media/capacity.h"
#include "platform/media/mtools.h"

bool copy_volumes_from_medium(const std::string& medium, const std::string& dir, std::vector<std::string>& names,
                              std::string& why, const MediumState* known) {
  MediumState st;
  if (known) {
    st = *known;
  } else if (!read_medium(medium, st, why)) {
    return false;
  }
  for (const MediumFile& f : medium_volumes(st)) {
    std::string host;
    for (char c : f.name) host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string path = dir + "/" + host;
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
      why = "volume " + f.name + " is on more than one medium";
      return false;
    }
    MtoolsRun get = run_mtools("mcopy", {"-n", "-i", medium, medium_root_name(f.name), path});
    if (!mtools_succeeded(get)) {
      why = mtools_failure("mcopy", get);
      return false;
    }
    names.push_back(host);
  }
  return true;
}
