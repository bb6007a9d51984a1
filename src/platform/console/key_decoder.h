// Terminal input bytes to PC key texts: one character for an ordinary key,
// a zero byte and the PC scan code for an extended key. Knows the sequences
// of xterm, tmux, the Linux console and rxvt, with their modifiers.
// Unknown sequences are swallowed, never passed on as text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/scan_codes.h"

class KeyDecoder {
 public:
  // Feeds one byte; completed key texts are appended to out.
  void feed(uint8_t byte, std::vector<std::string>& out);
  // No byte came for the Escape timeout: a lone Escape becomes a key,
  // an unfinished sequence is dropped.
  void timeout(std::vector<std::string>& out);
  bool pending() const { return !buf_.empty() || discarding_; }

 private:
  void finish(std::vector<std::string>& out);
  std::string buf_;
  bool discarding_ = false;
};
