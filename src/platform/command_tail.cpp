/*
 * Holds one command tail, stripped of leading spaces; a tail of only spaces becomes empty.
 */
#include "platform/command_tail.h"

namespace {
std::string g_tail;
}

void set_command_tail(const std::string& tail) {
  size_t b = tail.find_first_not_of(' ');
  g_tail = b == std::string::npos ? "" : tail.substr(b);
}
const std::string& command_tail_text() { return g_tail; }
