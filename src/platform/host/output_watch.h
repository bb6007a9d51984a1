// A look at a program's standard output on its way to ours: each piece
// as it comes, what is shown for it, and a call once what was shown is
// out (or when the time it asked for has come).
#pragma once
#include <functional>
#include <string>
#include <string_view>

struct OutputWatch {
  // a piece of the output: what is to be shown for it goes to shown
  std::function<void(std::string_view piece, std::string& shown)> take;
  // after a piece was shown, and when the time asked for has come
  // (timed_out): what is to be shown now goes to shown; returns the
  // milliseconds until it wants to be called again (-1: only after more)
  std::function<int(bool timed_out, std::string& shown)> settle;
  // the output has ended: what is still to be shown goes to shown
  std::function<void(std::string& shown)> ended;
};
