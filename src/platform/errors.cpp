#include "platform/errors.h"

#include <stdexcept>
#include <string>

namespace {
ErrorHandler g_handler = nullptr;
}

void set_error_handler(ErrorHandler handler) { g_handler = handler; }
ErrorHandler current_error_handler() { return g_handler; }

void raise_error(int number) {
  if (!g_handler) throw std::logic_error("error " + std::to_string(number) + " raised with no handler armed");
  g_handler(number);
}
