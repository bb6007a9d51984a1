/*
 * Checks a DOS command line against a fixed word table chosen by its first word, stopping at the
 * first mismatch and leaving why untouched on success.
 */
#include "platform/arj/arj_command_shape.h"

#include <cstddef>

#include "platform/arj/arj_rules.h"
#include "platform/runtime/text.h"

bool arj_arguments_free_of_percent(const std::vector<std::string>& args, std::string& why) {
  for (const std::string& a : args)
    if (a.find('%') != std::string::npos) {
      why = "\"" + a + "\" holds a %, which arj would take as a printf format";
      return false;
    }
  return true;
}

bool arj_command_shape_ok(const std::vector<std::string>& dos_args, std::string& why) {
  if (!arj_arguments_free_of_percent(dos_args, why)) return false;
  if (dos_args.empty()) {
    why = "no command for arj";
    return false;
  }
  // Any first word but "a" gets the extract shape, so an unknown command fails at word 0 of the
  // loop.
  bool archive = same_in_any_case(dos_args[0], "a");
  const std::vector<ArjWord>& shape = arj_line_words(archive ? ArjLine::archive : ArjLine::extract);
  for (size_t i = 0; i < dos_args.size(); ++i) {
    // The size test comes first, so a surplus word is refused before shape is indexed past its
    // end.
    if (i >= shape.size() || !arj_word_matches(shape[i], dos_args[i])) {
      why = "unexpected word \"" + dos_args[i] + "\" in the arj command line";
      return false;
    }
  }
  // With 3 words matched of 5, shape[3] is the one reported missing.
  if (dos_args.size() < shape.size()) {
    why = "the arj command line ends after \"" + dos_args.back() + "\", where \"" +
          arj_word_name(shape[dos_args.size()]) + "\" belongs";
    return false;
  }
  return true;
}
