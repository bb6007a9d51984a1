// The error-raising mechanism. A failing service hands its number to the
// one armed handler. A handler that returns passes the error over: the
// service then returns without effect and the caller goes on with its next
// step. A handler that wants to restart or end the program throws.
#pragma once
#include <functional>
#include <string>

enum ErrorNumber {
  kErrIllegalCall = 5,      // negative substring length, cursor off the screen
  kErrBadFileNumber = 52,   // file number not open or out of range
  kErrFileNotFound = 53,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIO = 57,        // an input/output error of the disk
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrAccess = 75,          // path or file access error
  kErrPathNotFound = 76,
};

using ErrorHandler = std::function<void(int number)>;

void errors_reset();  // no handler armed, no subject
void set_error_handler(ErrorHandler handler);
ErrorHandler current_error_handler();
// subject: the DOS name the failing service was given, when it had one.
void raise_error(int number, const std::string& subject = "");
const std::string& last_error_subject();

// While one lives, every error is passed over, whatever handler is armed;
// the armed handler is back afterwards.
class PassOverErrors {
 public:
  PassOverErrors();
  ~PassOverErrors();
  PassOverErrors(const PassOverErrors&) = delete;
  PassOverErrors& operator=(const PassOverErrors&) = delete;

 private:
  ErrorHandler saved_;
};
