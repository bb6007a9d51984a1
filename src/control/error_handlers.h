// The two error handlers and the farewell. Exactly one handler is armed at
// a time; 76 and 75 are reported on the screen, every other number is
// passed over.
#pragma once
#include "platform/runtime/errors.h"

void arm_error_handler(ErrorHandler handler);
void interactive_error_handler(int code);   // reports, then restarts the program
void command_line_error_handler(int code);  // reports, then ends the program
[[noreturn]] void exit_with_farewell();
