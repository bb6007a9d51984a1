// arj's rules, each written once: the two command lines the jobs run arj
// on (generated for the batch file and matched by the shape check), arj's
// exit codes with their words and meanings, and how its questions are
// known in its reports.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// ---- the command lines ----------------------------------------------------

// One word of an arj command line.
struct ArjWord {
  enum Kind {
    command,           // the command letter, in any case
    fixed,             // exactly text
    on_target_drive,   // text, the target drive ("X:"), then rest in any case
    on_host_drive,     // text, the host drive ("D:"), then rest in any case
    size_switch,       // text ("-vv"), then a size of at most four characters
    target_directory,  // a directory on a drive, from its root, ending in '\'
  };
  Kind kind;
  const char* text;
  const char* rest = "";
};

enum class ArjLine { archive, extract };
// The words after "arj", in order.
const std::vector<ArjWord>& arj_line_words(ArjLine line);

// The values a line is written with.
struct ArjLineValues {
  std::string target_drive;  // one letter
  std::string host_drive;    // "C:"
  std::string volume_size;   // 360, 720, 1200, 1440, A or a
  std::string directory;     // the restore target, without its closing '\'
};
// The line as the batch file holds it: "arj a ..." / "arj x ...".
std::string arj_line(ArjLine line, const ArjLineValues& values);
// Whether arg is that word of a line.
bool arj_word_matches(const ArjWord& word, const std::string& arg);
// The word as a message names it: "X:\keepsake.000", "-vvSIZE", "PATH\".
std::string arj_word_name(const ArjWord& word);

// ---- the exit codes -------------------------------------------------------

// The exit codes the batch file tells apart, lowest first: the label its
// ladder jumps to and the result word it writes there.
struct ArjExitWord {
  int code;
  const char* label;
  const char* word;
};
const std::vector<ArjExitWord>& arj_exit_words();
// arj's exit codes, in arj's own words.
const char* arj_exit_meaning(int code);
// The code as DOS ARJ's ladder must read it: Debian's arj means other
// things by 9, 11 and 12 (not an ARJ archive, a user break, too many
// chapters) than DOS ARJ's "not enough memory", all of them fatal.
int arj_exit_as_dos(int code);

// ---- the questions ---------------------------------------------------------

// The start of arj's volume question ("OK to process next volume (...)?").
inline constexpr std::string_view kArjVolumeQuestion = "OK to process next volume";
// Whether text (a line not yet ended) is one of arj's questions.
bool is_arj_prompt(std::string_view text);
// The words each of arj's questions holds, for the answer feed that hands
// each exactly one line: the next volume, the overwrite questions and
// their "Yes, No, or Quit?", and the free-space question.
const std::vector<std::string>& arj_question_words();
// arj's overwrite question for a file (name as it is to be shown): the
// name in 26 columns, then "exists, Overwrite? " when the host's copy is
// older, or "is same or newer, Overwrite? ".
std::string arj_overwrite_question(const std::string& name, bool same_or_newer);
// An answer to it as arj takes one: a prefix of yes, no, quit or always
// gives 'y', 'n', 'q' or 'a'; anything else 0 (arj asks "Yes, No, or Quit? ").
char arj_overwrite_answer(const std::string& line);
