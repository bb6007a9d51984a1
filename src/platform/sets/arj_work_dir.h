// arj's work directory for one backup: made fresh by the job inside the
// directory arj's command line names (-w), mode 0700, locked while the job
// uses it, and removed afterwards; two jobs never share arj's work file.
#pragma once
#include <string>

struct WorkDir {
  std::string path;  // the host path, ending in '/'
  std::string name;  // its name in the directory named
  int lock = -1;     // the directory, locked: a later job sees it is in use
  WorkDir() = default;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir();  // removes it (a reason line when it cannot)
};

// Makes one in dir (a host directory; dos is how the job named it), first
// removing those that jobs which are gone left there. False, with the
// reason, when it cannot be made and held.
bool make_work_dir(const std::string& dir, const std::string& dos, WorkDir& w, std::string& why);
