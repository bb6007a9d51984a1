// The error-raising mechanism. A failing service hands its number to the
// one armed handler. A handler that returns passes the error over: the
// service then returns without effect and the caller goes on with its next
// step. A handler that wants to restart or end the program throws.
#pragma once

enum ErrorNumber {
  kErrIllegalCall = 5,      // negative substring length, cursor off the screen
  kErrBadFileNumber = 52,   // file number not open or out of range
  kErrFileNotFound = 53,
  kErrFileAlreadyOpen = 55,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrAccess = 75,          // path or file access error
  kErrPathNotFound = 76,
};

using ErrorHandler = void (*)(int number);

void set_error_handler(ErrorHandler handler);
ErrorHandler current_error_handler();
void raise_error(int number);
