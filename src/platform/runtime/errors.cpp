/*
 * Keeps one handler for the whole program and passes raised errors to it, storing the subject
 * first so that the handler can ask for it.
 */
#include "platform/runtime/errors.h"

#include <stdexcept>
#include <utility>

namespace {
struct ErrorsState {
  ErrorHandler handler;
  std::string subject;  // of the last error raised
};
ErrorsState g_errors;
void pass_over(int) {}
}  // namespace

void errors_reset() { g_errors = ErrorsState{}; }
void set_error_handler(ErrorHandler handler) { g_errors.handler = std::move(handler); }
ErrorHandler current_error_handler() { return g_errors.handler; }

void raise_error(int number, const std::string& subject) {
  // Thrown before the subject is stored, so the previous one stays.
  if (!g_errors.handler) throw std::logic_error("error " + std::to_string(number) + " raised with no handler armed");
  g_errors.subject = subject;
  ErrorHandler handler = g_errors.handler;  // a handler may arm another while it runs
  handler(number);
}

const std::string& last_error_subject() { return g_errors.subject; }

// Guards may be nested: each puts back the handler it found, even one armed meanwhile being
// replaced.
PassOverErrors::PassOverErrors() : saved_(g_errors.handler) { g_errors.handler = pass_over; }
PassOverErrors::~PassOverErrors() { g_errors.handler = saved_; }
