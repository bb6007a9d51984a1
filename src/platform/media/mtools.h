// The mtools programs (minfo, mdir, mcopy, mdel, mren, mformat), run as
// children with no shell between: their output is read back here, their
// input is empty (a question they ask gets no answer), and they never
// draw on the screen.
#pragma once
#include <string>
#include <vector>

struct MtoolsRun {
  bool ran = false;      // the program started and ended by itself
  bool missing = false;  // no such program on PATH: mtools is not installed
  int exit_code = 0;
  int signal = 0;        // a termination signal passed on to it
  std::string out;       // standard output
  std::string err;       // standard error
};

// program is "minfo", "mcopy", ...; args follow it.
MtoolsRun run_mtools(const std::string& program, const std::vector<std::string>& args);
// Several runs that do not depend on each other, all started at once and
// waited for together (each mtools run costs mostly its start): their
// results, in order.
struct MtoolsCall {
  std::string program;
  std::vector<std::string> args;
  // images the run names as drive letters (the first "D:", the next
  // "E:", ...: see mtools_drive_letters), through a configuration of
  // mtools' own handed to that run alone
  std::vector<std::string> drives = {};
};
std::vector<MtoolsRun> run_mtools_together(const std::vector<MtoolsCall>& calls);
// The drive letters ("D:", "E:", ...) that one run gives the images, in
// order, so that it reads or lists them all (one program started where
// there would be one an image); empty where they cannot be so named: more
// than there are letters, or a name that mtools' configuration cannot
// hold (a double quote, a backslash or a line end in it).
std::vector<std::string> mtools_drive_letters(const std::vector<std::string>& images);
bool mtools_succeeded(const MtoolsRun& run);
// Why a run failed, in words: "mtools is not installed (no mcopy on PATH)",
// "mcopy stopped by a signal", or the program's first line of complaint.
std::string mtools_failure(const std::string& program, const MtoolsRun& run);
// The DOS name of a file at the root of a medium, as mtools takes it
// ("::KEEPSAKE.000").
std::string medium_root_name(const std::string& name);
