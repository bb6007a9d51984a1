// The command interpreter: drive changes, CD, batch files with the
// features COMMAND.COM gave them, and the outside programs this layer knows
// (each through its adapter). Nothing is ever handed to a shell.
#pragma once
#include <functional>
#include <string>

enum class RunStatus {
  done,         // ran (an outside program may still have failed: see errorlevel())
  failed,       // the interpreter refused it (invalid drive, invalid directory, ...)
  not_started,  // an outside program could not be started
};

RunStatus run_command(const std::string& line);
int errorlevel();
void interpreter_reset();  // errorlevel 0, no observer
// Tests: called with each command line before it runs.
void set_command_observer(std::function<void(const std::string&)> observer);
