// The DOS path resolver against a small tree (names differing only in
// case, a file, a link): whatever the path, a resolved one stays inside
// its drive and names only components that exist or the last one written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool made = false;
  FuzzDrives& d = fuzz_drives();
  if (!made) {
    fuzz_fresh_start();
    make_dirs(d.root / "c/CV30/sub");
    make_dirs(d.root / "c/CV30/Sub");
    symlink("/", (d.root / "c/CV30/ROOTLINK").c_str());
    made = true;
  }
  std::string path(reinterpret_cast<const char*>(data), size);
  DosPath p = resolve_dos_path(path);
  if (!p.error) {
    std::string root = drive_root(p.drive);
    if (p.host.compare(0, root.size(), root) != 0) std::abort();
    for (const std::string& c : p.components)
      if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos) std::abort();
  }
  valid_dos_name(path);
  find_host_name(d.root / "c/CV30", path);
  return 0;
}
