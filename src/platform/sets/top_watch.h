// Watches the top of the tree while arj archives it, for the job's own
// names that never stand there then (the batch file and the log do, and
// are excluded by name): any that is made or moved in meanwhile, even one
// gone again before arj ends, is not this job's. An inotify watch on the
// current directory sees each; where none can be had, what stands at the
// end is compared with what stood at the start.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class TopWatch {
 public:
  TopWatch();  // watches the current directory from now on
  ~TopWatch();
  TopWatch(const TopWatch&) = delete;
  TopWatch& operator=(const TopWatch&) = delete;

  // The first such name that stands there at the start and is another
  // user's or a link (the job removed or refused its own leftovers
  // before), or "".
  std::string foreign() const;
  // The first such name that appeared since the start, "*" when too much
  // happened there to tell, or "".
  std::string appeared();

 private:
  using Standing = std::vector<std::tuple<std::string, dev_t, ino_t>>;
  int fd_ = -1;
  Standing before_;

  static bool watched(std::string_view n);
  static Standing standing();
};
