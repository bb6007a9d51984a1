// The command interpreter: drive changes, CD, batch files with the
// features COMMAND.COM gave them, and the outside programs named in its
// table of programs (each run by whoever put it there). Nothing is ever
// handed to a shell.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/host/child.h"

enum class RunStatus {
  done,         // ran (an outside program may still have failed: see errorlevel())
  failed,       // the interpreter refused it (invalid drive, invalid directory, ...)
  not_started,  // an outside program could not be started
};

RunStatus run_command(const std::string& line);
// The table of outside programs, beside the built-in commands: name (as
// DOS gives it, found in any case, with or without ".EXE") runs through
// run, which gets the DOS arguments after the name and tells how the
// program ended (not started: "Bad command or file name" was its to print).
// Any other name is "Bad command or file name"; an empty run takes the
// name out of the table.
using OutsideProgram = std::function<ChildResult(const std::vector<std::string>& dos_args)>;
void set_outside_program(const std::string& name, OutsideProgram run);
int errorlevel();
void interpreter_reset();  // errorlevel 0, no observer; the table of programs stays
// Tests: called with each command line before it runs.
void set_command_observer(std::function<void(const std::string&)> observer);
