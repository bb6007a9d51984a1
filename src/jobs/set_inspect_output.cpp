/*
 * Writes the inspection's text through printable, and flushes standard output before each message
 * on standard error so the two keep their order.
 */
#include "jobs/set_inspect_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/printable.h"
#include "platform/runtime/program_end.h"

void print_line(const std::string& text) {
  std::string line = printable(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void say_on_stderr(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "keepsake: %s\n", printable(text).c_str());
}

int finish_output(int status) {
  // A write error turns only kExitOk into kExitFatal; a status that already tells of trouble is
  // kept.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "keepsake: write error: %s\n", std::strerror(errno));
    return status == kExitOk ? kExitFatal : status;
  }
  return status;
}
