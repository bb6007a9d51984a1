#include "platform/dos/interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/host/child.h"
#include "platform/host/host_io.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"

namespace {
struct Batch {
  std::vector<std::string> lines;
  size_t next = 0;
};

struct InterpreterState {
  int errorlevel = 0;
  std::function<void(const std::string&)> observer;
  Batch* batch = nullptr;  // the batch file running, if one is
};
InterpreterState g_interpreter;

// What parts the words of a line (as words() parts them).
const char* const kBlanks = " \t\n\v\f\r";

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  std::string x;
  while (in >> x) w.push_back(x);
  return w;
}

// Output of a command: the console, or a file given after '>'. The file is
// never reached through a link and never anything but a regular file.
bool emit(const std::string& text, const std::string& target) {
  if (target.empty()) {
    print_text(text, true);
    return true;
  }
  DosPath p = resolve_dos_path(target);
  bool ok = !p.error && !p.components.empty() && write_fresh_output(p.host, text + "\r\n");
  if (!ok) print_text(!p.error && (errno == ENOSPC || errno == EDQUOT) ? "Insufficient disk space" : "File creation error", true);
  return ok;
}

// Whether the line (in capitals) begins with the command word w, as
// COMMAND.COM parts it: the word ends at a blank, a backslash, a dot or a
// redirection.
bool is_word(const std::string& u, const std::string& w) {
  return u.compare(0, w.size(), w) == 0 &&
         (u.size() == w.size() || u[w.size()] == ' ' || u[w.size()] == '\\' || u[w.size()] == '.' ||
          u[w.size()] == '>');
}

// The text of a command before its "> FILE", and FILE ("" when none).
struct Redirection {
  std::string text;
  std::string target;
  bool redirected = false;
};
Redirection split_redirection(const std::string& rest) {
  size_t gt = rest.find('>');
  if (gt == std::string::npos) return {rest, "", false};
  return {rest.substr(0, gt), trim(rest.substr(gt + 1)), true};
}

RunStatus change_directory(const std::string& arg) {
  std::string a = trim(arg);
  if (a.size() == 2 && a[1] == ':') {  // "CD D:" shows that drive's directory
    if (!drive_mapped(a[0])) {
      print_text("Invalid drive specification", true);
      return RunStatus::failed;
    }
    print_text(current_dir_text(a[0]), true);
    return RunStatus::done;
  }
  DosPath p = resolve_dos_path(a);
  if (p.error || !p.exists || !p.is_directory) {
    print_text("Invalid directory", true);
    return RunStatus::failed;
  }
  set_current_dir_components(p.drive, p.components);
  follow_current_directory();
  return RunStatus::done;
}

std::string label_key(const std::string& label) {
  std::string l = ucase(trim(label));
  size_t sp = l.find(' ');
  if (sp != std::string::npos) l = l.substr(0, sp);
  return l.substr(0, 8);
}

// The job's own batch file, TEMPWORK or TEMPWORK.BAT in the current
// directory: no other batch file is ever run.
bool own_batch_name(const std::string& word) {
  std::string u = ucase(word);
  return u == "TEMPWORK" || u == "TEMPWORK.BAT";
}

RunStatus run_batch(const std::string& name);
RunStatus run_line(const std::string& raw);

// The built-in commands. Each gets the whole line and the text after its
// word.
RunStatus remark(const std::string&, const std::string&) { return RunStatus::done; }

RunStatus echo(const std::string&, const std::string& rest) {
  Redirection r = split_redirection(rest);
  std::string text = r.text.size() > 1 ? r.text.substr(1) : "";  // after the blank that ends the word
  std::string t = ucase(trim(text));
  if (!r.redirected && (t == "OFF" || t == "ON")) return RunStatus::done;
  if (trim(text).empty()) text = "ECHO is off";
  return emit(text, r.target) ? RunStatus::done : RunStatus::failed;
}

RunStatus cd(const std::string&, const std::string& rest) {
  Redirection r = split_redirection(rest);
  std::string arg = trim(r.text);
  if (arg.empty()) return emit(current_dir_text(current_drive()), r.target) ? RunStatus::done : RunStatus::failed;
  return change_directory(arg);
}

RunStatus if_errorlevel(const std::string& line, const std::string&) {
  std::vector<std::string> w = words(line);
  bool negate = w.size() > 1 && ucase(w[1]) == "NOT";
  size_t i = negate ? 2 : 1;
  if (w.size() > i + 2 && ucase(w[i]) == "ERRORLEVEL") {
    int n = std::atoi(w[i + 1].c_str());
    bool cond = g_interpreter.errorlevel >= n;
    if (negate) cond = !cond;
    if (!cond) return RunStatus::done;
    // the command after the number
    size_t pos = 0;
    for (size_t k = 0; k <= i + 1; ++k) {
      pos = line.find_first_not_of(kBlanks, pos);
      pos = line.find_first_of(kBlanks, pos);
    }
    return run_line(line.substr(line.find_first_not_of(kBlanks, pos)));
  }
  print_text("Syntax error", true);
  return RunStatus::failed;
}

RunStatus go_to(const std::string&, const std::string& rest) {
  if (!g_interpreter.batch) return RunStatus::done;
  std::string want = label_key(rest);
  for (size_t i = 0; i < g_interpreter.batch->lines.size(); ++i) {
    std::string l = trim(g_interpreter.batch->lines[i]);
    if (!l.empty() && l[0] == ':' && label_key(l.substr(1)) == want) {
      g_interpreter.batch->next = i + 1;
      return RunStatus::done;
    }
  }
  print_text("Label not found", true);
  g_interpreter.batch->next = g_interpreter.batch->lines.size();
  return RunStatus::failed;
}

struct Command {
  const char* word;
  RunStatus (*run)(const std::string& line, const std::string& rest);
};
const Command kCommands[] = {
    {"REM", remark}, {"ECHO", echo}, {"CD", cd}, {"CHDIR", cd}, {"IF", if_errorlevel}, {"GOTO", go_to},
};

RunStatus change_drive(char letter) {
  if (!drive_mapped(letter)) {
    print_text("Invalid drive specification", true);
    return RunStatus::failed;
  }
  set_current_drive(letter);
  follow_current_directory();
  return RunStatus::done;
}

// The programs outside, by the names (in capitals) they are known by.
std::map<std::string, OutsideProgram>& outside_programs() {
  static std::map<std::string, OutsideProgram> table;
  return table;
}

const OutsideProgram* outside_program(const std::string& word) {
  std::string name = ucase(word);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0) name.resize(name.size() - 4);
  auto it = outside_programs().find(name);
  return it == outside_programs().end() ? nullptr : &it->second;
}

RunStatus run_outside_program(const OutsideProgram& run, const std::vector<std::string>& w) {
  ChildResult r = run(std::vector<std::string>(w.begin() + 1, w.end()));
  if (!r.started) return RunStatus::not_started;
  g_interpreter.errorlevel = r.exit_code;
  return RunStatus::done;
}

RunStatus run_line(const std::string& raw) {
  if (g_interpreter.observer) g_interpreter.observer(raw);
  std::string line = trim(raw);
  while (!line.empty() && line[0] == '@') line = trim(line.substr(1));
  if (line.empty() || line[0] == ':') return RunStatus::done;
  std::string u = ucase(line);
  // a drive change is a letter and a colon, nothing else
  if (u.size() == 2 && u[1] == ':' && std::isalpha(static_cast<unsigned char>(u[0]))) return change_drive(u[0]);
  for (const Command& c : kCommands)
    if (is_word(u, c.word)) return c.run(line, line.substr(std::string(c.word).size()));
  std::vector<std::string> w = words(line);
  if (w.empty()) return RunStatus::done;  // blanks and tabs only
  if (own_batch_name(w[0])) return run_batch(w[0]);
  if (const OutsideProgram* run = outside_program(w[0])) return run_outside_program(*run, w);
  print_text("Bad command or file name", true);
  return RunStatus::not_started;
}

// Runs the batch file only while it is the very file the job wrote; a
// batch file named in a batch file takes over, as on DOS.
RunStatus run_batch(const std::string& name) {
  std::string dir = current_dir_host(current_drive());
  std::string found = find_host_name(dir, "TEMPWORK.BAT");
  std::vector<std::string> lines;
  std::string why = "it is not there";
  if (found.empty() || !read_written_batch(dir + "/" + found, lines, why)) {
    print_text("Bad command or file name", true);
    add_exit_note("the batch file " + ucase(name) + " was not run: " + why);
    return RunStatus::not_started;
  }
  if (g_interpreter.batch) {
    g_interpreter.batch->lines = lines;
    g_interpreter.batch->next = 0;
    return RunStatus::done;
  }
  Batch b;
  b.lines = lines;
  struct Current {  // no batch again however this one ends
    ~Current() { g_interpreter.batch = nullptr; }
  } current;
  g_interpreter.batch = &b;
  RunStatus worst = RunStatus::done;
  while (b.next < b.lines.size()) {
    std::string l = b.lines[b.next++];
    RunStatus s = run_line(l);
    if (s == RunStatus::not_started) worst = s;
  }
  return worst;
}
}  // namespace

RunStatus run_command(const std::string& line) {
  if (trim(line).empty()) return RunStatus::done;
  return run_line(line);
}

int errorlevel() { return g_interpreter.errorlevel; }
void interpreter_reset() { g_interpreter = InterpreterState{}; }
void set_command_observer(std::function<void(const std::string&)> observer) {
  g_interpreter.observer = std::move(observer);
}

void set_outside_program(const std::string& name, OutsideProgram run) {
  if (run)
    outside_programs()[ucase(name)] = std::move(run);
  else
    outside_programs().erase(ucase(name));
}
