// Standard input read byte by byte, so that whatever follows what was
// taken stays there for the next reader (the keyboard, a question of the
// staging mover, an answer handed on to arj).
#pragma once
#include <string>

enum class StdinByte { got, ended, interrupted, again, failed };  // interrupted: EINTR; again: EAGAIN
// One byte of standard input.
StdinByte read_stdin_byte(char& c);

// How a wait for the next byte of a line may end early.
struct LineWait {
  int also_fd = -1;           // when it is readable first, the reading ends (other_fd)
  bool (*stop)() = nullptr;   // true ends the reading (stopped); asked after a signal and a timeout
  bool stop_first = false;    // also asked before each wait
  int poll_ms = -1;           // how long one wait lasts (-1: until something comes)
};
enum class StdinLine {
  line,       // a whole line, its '\n' at its end
  last_line,  // the input ended after it, without its '\n'
  ended,      // the input ended with nothing read
  failed,     // a read failed; line holds what came before
  stopped,    // stop said so; line holds what came before
  other_fd,   // also_fd was readable first; line holds what came before
};
StdinLine read_stdin_line(std::string& line, const LineWait& wait);
