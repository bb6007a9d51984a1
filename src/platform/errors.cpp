/*
 * Keeps the one armed handler and the subject of the last raised error in globals. raise_error
 * stores the subject before calling the handler, so last_error_subject is already current inside
 * it.
 */
#include "platform/errors.h"

#include <stdexcept>
#include <utility>

namespace {
ErrorHandler g_handler;
std::string g_subject;
void pass_over(int) {}
}  // namespace

void set_error_handler(ErrorHandler handler) { g_handler = std::move(handler); }
ErrorHandler current_error_handler() { return g_handler; }

void raise_error(int number, const std::string& subject) {
  if (!g_handler) throw std::logic_error("error " + std::to_string(number) + " raised with no handler armed");
  g_subject = subject;
  ErrorHandler handler = g_handler;  // a handler may arm another while it runs
  handler(number);
}

const std::string& last_error_subject() { return g_subject; }

// Nested guards must end in reverse order, or an older handler is put back too early.
PassOverErrors::PassOverErrors() : saved_(g_handler) { g_handler = pass_over; }
PassOverErrors::~PassOverErrors() { g_handler = saved_; }
