/*
 * Holds one process-wide string, empty until set and read back by reference.
 */
#include "platform/host/command_tail.h"

#include <cstddef>

namespace {
struct CommandTailState {
  std::string tail;
};
CommandTailState g_command_tail;
}  // namespace

void set_command_tail(const std::string& tail) {
  size_t b = tail.find_first_not_of(' ');
  // On an empty or all-blank tail, substr(npos) would throw.
  g_command_tail.tail = b == std::string::npos ? "" : tail.substr(b);
}
const std::string& command_tail_text() { return g_command_tail.tail; }
