/*
 * The two arj command lines are kept as tables of words, and one table serves three uses: arj_line
 * joins its words into the text to write, arj_word_matches tests one argument against one word,
 * and arj_word_name gives that word for a message. An edit to a table therefore changes what is
 * written and what is accepted together. The remaining functions stand alone: they look up or
 * convert exit codes, recognise and build arj's questions, and read an answer. The tables are
 * built at their first use and handed out by reference.
 */
#include "platform/arj/arj_rules.h"

#include <cctype>
#include <cstddef>
#include <cstdio>

#include "platform/runtime/text.h"

namespace {
// The length test comes first, so both characters exist when they are read; the cast keeps isalpha
// defined for bytes above 127.
bool drive_at(const std::string& w, size_t i) {
  return w.size() >= i + 2 && std::isalpha(static_cast<unsigned char>(w[i])) && w[i + 1] == ':';
}
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

const std::vector<ArjWord>& arj_line_words(ArjLine line) {
  using W = ArjWord;
  static const std::vector<ArjWord> kArchive = {
      {W::command, "a"},         {W::on_target_drive, "", "\\keepsake.000"},
      {W::fixed, "-r"},          {W::size_switch, "-vv"},
      {W::fixed, "-a1"},         {W::fixed, "-b2"},
      {W::fixed, "-i1"},         {W::fixed, "-js"},
      {W::fixed, "-jt"},         {W::fixed, "-xkeepsake.log"},
      {W::on_host_drive, "-x!", "\\exclude.lst"},
      {W::on_host_drive, "-ji", "\\keepsake.idx"},
      {W::on_host_drive, "-w", "\\"},
      {W::fixed, "-jm"}};
  // The directory must stay the last word: run_arj takes the last argument of an extract as its
  // target.
  static const std::vector<ArjWord> kExtract = {{W::command, "x"},
                                                {W::fixed, "-&"},
                                                {W::fixed, "-i1"},
                                                {W::fixed, "-jycn"},
                                                {W::fixed, "-vv"},
                                                {W::on_target_drive, "", "\\keepsake.000"},
                                                {W::target_directory, ""}};
  return line == ArjLine::archive ? kArchive : kExtract;
}

// With target drive "A", host drive "C:" and size "1440" the archive line begins "arj a
// A:\keepsake.000 -r -vv1440". The colon is added here for the target drive only, since the host
// drive brings its own.
std::string arj_line(ArjLine line, const ArjLineValues& v) {
  std::string out = "arj";
  for (const ArjWord& w : arj_line_words(line)) {
    out += ' ';
    switch (w.kind) {
      case ArjWord::command:
      case ArjWord::fixed: out += w.text; break;
      case ArjWord::on_target_drive: out += std::string(w.text) + v.target_drive + ":" + w.rest; break;
      case ArjWord::on_host_drive: out += std::string(w.text) + v.host_drive + w.rest; break;
      case ArjWord::size_switch: out += std::string(w.text) + v.volume_size; break;
      case ArjWord::target_directory: out += v.directory + "\\"; break;
    }
  }
  return out;
}

bool arj_word_matches(const ArjWord& w, const std::string& a) {
  std::string prefix = w.text;
  switch (w.kind) {
    case ArjWord::command: return same_in_any_case(a, prefix);
    case ArjWord::fixed: return a == prefix;
    case ArjWord::on_target_drive:
    case ArjWord::on_host_drive:
      // The order of the tests matters: drive_at proves that two characters follow the prefix, so
      // substr cannot throw. For "-wd:\" the prefix is "-w", the drive "d:" and the rest "\". Any
      // drive letter passes.
      return a.compare(0, prefix.size(), prefix) == 0 && drive_at(a, prefix.size()) &&
             same_in_any_case(a.substr(prefix.size() + 2), w.rest);
    // a size of at most four characters, which arj judges itself (a size
    // it does not know is its own invalid command line)
    case ArjWord::size_switch: return a.compare(0, prefix.size(), prefix) == 0 && a.size() <= prefix.size() + 4;
    // "C:\" is the shortest argument accepted; its one backslash meets both tests.
    case ArjWord::target_directory: return drive_at(a, 0) && a.size() >= 3 && a[2] == '\\' && a.back() == '\\';
  }
  return false;
}

std::string arj_word_name(const ArjWord& w) {
  switch (w.kind) {
    case ArjWord::command:
    case ArjWord::fixed: return w.text;
    case ArjWord::on_target_drive: return std::string(w.text) + "X:" + w.rest;
    case ArjWord::on_host_drive: return std::string(w.text) + "D:" + w.rest;
    case ArjWord::size_switch: return std::string(w.text) + "SIZE";
    case ArjWord::target_directory: return "PATH\\";
  }
  return "";
}

const std::vector<ArjExitWord>& arj_exit_words() {
  static const std::vector<ArjExitWord> kWords = {{0, "OK", "ALLOK"},      {1, "WARNING", "WARNING"},
                                                  {2, "FATAL", "FATAL"},   {5, "DSKFULL", "DSKFULL"},
                                                  {7, "BADCOMN", "BADCOMN"}, {8, "NOMEM", "NOMEM"}};
  return kWords;
}

const char* arj_exit_meaning(int code) {
  static const char* const kMeanings[] = {
      "success", "warning", "fatal error", "CRC error", "ARJ-SECURITY error", "disk full or write error",
      "cannot open archive or file", "simple user error (bad parameters)", "not enough memory", "not an ARJ archive",
      "XMS memory error", "user control break", "too many chapters"};
  // The code is the index into the table, and the bound follows the table's size. Negative codes
  // get the fallback text too.
  if (code >= 0 && code < static_cast<int>(sizeof kMeanings / sizeof kMeanings[0])) return kMeanings[code];
  return "an exit code arj does not document";
}

// Code 10 is left as it is, and so is 8.
int arj_exit_as_dos(int code) { return code == 9 || code == 11 || code == 12 ? 2 : code; }

bool is_arj_prompt(std::string_view text) {
  if (!text.empty() && text.front() == '\a') text.remove_prefix(1);
  // The last form needs both the ending and a question mark somewhere, so "Continue? " counts but
  // a plain line ending in ": " does not. The size test keeps size() - 2 from wrapping round.
  return starts_with(text, kArjVolumeQuestion) || starts_with(text, "Insert diskette with next volume") ||
         (text.size() >= 2 && (text.substr(text.size() - 2) == "? " || text.substr(text.size() - 2) == ": ") &&
          text.find('?') != std::string_view::npos);
}

const std::vector<std::string>& arj_question_words() {
  // "Overwrite? " must stay in step with the ending arj_overwrite_question writes.
  static const std::vector<std::string> words = {std::string(kArjVolumeQuestion), "Overwrite? ", "Yes, No, or Quit? ",
                                                 "Continue? "};
  return words;
}

std::string arj_overwrite_question(const std::string& name, bool same_or_newer) {
  char buf[64];
  // The longer wording takes 30 characters, well within buf. The name never passes through buf, so
  // its length is not limited.
  std::snprintf(buf, sizeof buf, " %s, Overwrite? ", same_or_newer ? "is same or newer" : "exists");
  std::string n = name;
  // "A.TXT" gets 21 spaces; a name of 26 characters or more is kept whole and moves the question
  // to the right.
  if (n.size() < 26) n.append(26 - n.size(), ' ');
  return n + buf;
}

char arj_overwrite_answer(const std::string& line) {
  std::string a = line;
  a.erase(0, a.find_first_not_of(' '));
  if (!a.empty() && a.back() == '\r') a.pop_back();
  // This must come before the loop: an empty answer is a prefix of every word and would count as
  // "yes".
  if (a.empty()) return 0;
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "YE" has become "ye" and gives 'y', while "yess" matches nothing. The four words begin with
  // different letters, so their order does not matter.
  for (const char* word : {"yes", "no", "quit", "always"})
    if (std::string(word).compare(0, a.size(), a) == 0) return word[0];
  return 0;
}
