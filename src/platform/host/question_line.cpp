#include "platform/host/question_line.h"

bool is_question_line(const std::string& tail, bool settled, const std::vector<std::string>* known) {
  std::string t;
  for (char c : tail)
    if (c != '\a') t += c;
  if (t.size() < 2 || t.compare(t.size() - 2, 2, "? ") != 0) return false;
  // the program's own questions are known by their words; any other line
  // that stops on "? " counts once the output has settled on it
  if (known)
    for (const std::string& words : *known)
      if (t.find(words) != std::string::npos) return true;
  return settled;
}
