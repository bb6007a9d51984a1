#include "platform/arj/arj_command_shape.h"

#include <cctype>
#include <cstddef>
#include <functional>

#include "platform/runtime/text.h"

namespace {
using Match = std::function<bool(const std::string&)>;

bool drive_at(const std::string& w, size_t i) {
  return w.size() >= i + 2 && std::isalpha(static_cast<unsigned char>(w[i])) && w[i + 1] == ':';
}

Match word(const std::string& w) {
  return [w](const std::string& a) { return a == w; };
}
Match command(const std::string& letter) {
  return [letter](const std::string& a) { return same_in_any_case(a, letter); };
}
// prefix, a drive (a letter and a colon), then exactly rest
Match on_drive(const std::string& prefix, const std::string& rest) {
  return [prefix, rest](const std::string& a) {
    return a.compare(0, prefix.size(), prefix) == 0 && drive_at(a, prefix.size()) &&
           same_in_any_case(a.substr(prefix.size() + 2), rest);
  };
}
// The volume switch: a size of at most four characters, which arj judges
// itself (a size it does not know is its own invalid command line).
Match volume_size() {
  return [](const std::string& a) { return a.compare(0, 3, "-vv") == 0 && a.size() <= 3 + 4; };
}
// The restore target: a directory on a drive, from its root, with the
// separator at its end.
Match target_directory() {
  return [](const std::string& a) { return drive_at(a, 0) && a.size() >= 3 && a[2] == '\\' && a.back() == '\\'; };
}

std::vector<Match> archive_shape() {
  return {command("a"),
          on_drive("", "\\keepsake.000"),
          word("-r"),
          volume_size(),
          word("-a1"),
          word("-b2"),
          word("-i1"),
          word("-js"),
          word("-jt"),
          word("-xkeepsake.log"),
          on_drive("-x!", "\\exclude.lst"),
          on_drive("-ji", "\\keepsake.idx"),
          on_drive("-w", "\\"),
          word("-jm")};
}

std::vector<Match> extract_shape() {
  return {command("x"), word("-&"), word("-i1"), word("-jycn"), word("-vv"), on_drive("", "\\keepsake.000"),
          target_directory()};
}

// The words of the lines the jobs write, to name what is missing.
const char* const kArchiveWords[] = {"a",   "X:\\keepsake.000", "-r",  "-vvSIZE", "-a1", "-b2", "-i1", "-js", "-jt",
                                     "-xkeepsake.log", "-x!D:\\exclude.lst", "-jiD:\\keepsake.idx", "-wD:\\", "-jm"};
const char* const kExtractWords[] = {"x", "-&", "-i1", "-jycn", "-vv", "X:\\keepsake.000", "PATH\\"};
}  // namespace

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
  bool archive = same_in_any_case(dos_args[0], "a");
  std::vector<Match> shape = archive ? archive_shape() : extract_shape();
  const char* const* names = archive ? kArchiveWords : kExtractWords;
  for (size_t i = 0; i < dos_args.size(); ++i) {
    if (i >= shape.size() || !shape[i](dos_args[i])) {
      why = "unexpected word \"" + dos_args[i] + "\" in the arj command line";
      return false;
    }
  }
  if (dos_args.size() < shape.size()) {
    why = "the arj command line ends after \"" + dos_args.back() + "\", where \"" +
          std::string(names[dos_args.size()]) + "\" belongs";
    return false;
  }
  return true;
}
