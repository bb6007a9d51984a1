/*
 * Starts mtools programs as child processes and collects what they print in anonymous memory
 * files, read back once each child has ended. A lone run goes through run_child; a batch is
 * spawned first and then waited for in the order of the calls, so result i belongs to call i. A
 * run that names images as drive letters gets a configuration of its own through an inherited
 * descriptor. The last functions judge a result, word its failure, and build names on a medium.
 */
#include "platform/media/mtools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/child.h"
#include "platform/host/host_io.h"

namespace {
// The whole of what a program wrote into fd, from the start.
std::string read_back(int fd) {
  std::string s;
  // The child writes through the same file offset, which stands at the end of its output by now,
  // so without the seek nothing would be read. A descriptor of -1 gives an empty string.
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return s;
  char buf[65536];
  ssize_t n;
  // An interrupted read is tried again; it has n below 0, so nothing is appended for it.
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Images made by other programs often have a geometry mtools doubts; what
// it reads is the boot sector's, which is all that counts here.
void prepare_environment() {
  static bool done = false;
  if (done) return;
  done = true;
  // The final 0 keeps a value the user has already set.
  setenv("MTOOLS_SKIP_CHECK", "1", 0);
}
}  // namespace

MtoolsRun run_mtools(const std::string& program, const std::vector<std::string>& args) {
  prepare_environment();
  MtoolsRun r;
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = memfd_create("mtools-out", MFD_CLOEXEC);
  int err = memfd_create("mtools-err", MFD_CLOEXEC);
  ChildOptions options;
  options.in_fd = in;
  options.out_fd = out;
  options.err_fd = err;
  ChildResult c = run_child(program, args, options);
  r.missing = !c.started && c.spawn_errno == ENOENT;
  r.ran = c.started && !c.signal;
  // 127 is also what a shell reports for a command it cannot find.
  r.exit_code = c.started ? c.exit_code : 127;
  r.signal = c.signal;
  r.out = read_back(out);
  r.err = read_back(err);
  for (int fd : {in, out, err})
    if (fd >= 0) close(fd);
  return r;
}

std::vector<std::string> mtools_drive_letters(const std::vector<std::string>& images) {
  std::vector<std::string> letters;
  // D to Z makes 23 letters, so a 24th image leaves the list empty.
  if (images.size() > 'Z' - 'D' + 1) return letters;
  for (size_t i = 0; i < images.size(); ++i) {
    // The name is later written between double quotes on one line of the configuration. One
    // unusable name empties the whole list, which callers notice by comparing sizes.
    if (images[i].empty() || images[i].find_first_of("\"\\\n\r") != std::string::npos) return {};
    letters.push_back(std::string(1, static_cast<char>('D' + i)) + ":");
  }
  return letters;
}

std::vector<MtoolsRun> run_mtools_together(const std::vector<MtoolsCall>& calls) {
  std::vector<MtoolsRun> runs(calls.size());
  if (calls.size() == 1 && calls[0].drives.empty()) {
    runs[0] = run_mtools(calls[0].program, calls[0].args);
    return runs;
  }
  prepare_environment();
  struct Started {
    pid_t pid = -1;
    int out = -1, err = -1;
  };
  std::vector<Started> started(calls.size());
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The children start with default signal actions and nothing blocked, whatever this process has
  // set for itself.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  extern char** environ;
  std::vector<char*> base_env;
  // 9 is the length of "MTOOLSRC=". An inherited setting is dropped so that the one added for a
  // run is the only one in its environment.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "MTOOLSRC=", 9) != 0) base_env.push_back(*e);
  std::vector<int> configs;  // each run's configuration, open until every run is started
  for (size_t i = 0; i < calls.size(); ++i) {
    Started& s = started[i];
    // a run naming images as drives reads its own configuration (the
    // letters are this run's alone, whatever the system's say), through a
    // descriptor it inherits
    std::string rc_env;
    std::vector<char*> env;
    char** envp = environ;
    if (!calls[i].drives.empty()) {
      std::vector<std::string> letters = mtools_drive_letters(calls[i].drives);
      std::string text;
      for (size_t k = 0; k < letters.size(); ++k) text += "drive " + letters[k] + " file=\"" + calls[i].drives[k] + "\"\n";
      // No close-on-exec flag here, unlike the output files: the descriptor has to stay open in
      // the child under the same number. A letter count that differs from the image count means
      // the images could not be named.
      int rc = letters.size() == calls[i].drives.size() ? memfd_create("mtoolsrc", 0) : -1;
      if (rc >= 0 && write_all(rc, text.data(), text.size()) != text.size()) {
        close(rc);
        rc = -1;
      }
      if (rc < 0) {
        // never run with letters that might name other images
        runs[i].exit_code = 127;
        // The pid stays -1, so the waiting loop below passes this call over and keeps the 127.
        continue;
      }
      configs.push_back(rc);
      rc_env = "MTOOLSRC=/proc/self/fd/" + std::to_string(rc);
      // env holds bare pointers into environ and rc_env, so both must stay unchanged until the
      // spawn has returned.
      env = base_env;
      env.push_back(rc_env.data());
      env.push_back(nullptr);
      envp = env.data();
    }
    s.out = memfd_create("mtools-out", MFD_CLOEXEC);
    s.err = memfd_create("mtools-err", MFD_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made by dup2 lose the close-on-exec flag, so the child keeps its three standard
    // streams while the originals close.
    posix_spawn_file_actions_adddup2(&fa, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, s.out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, s.err, STDERR_FILENO);
    std::vector<std::string> words = {calls[i].program};
    words.insert(words.end(), calls[i].args.begin(), calls[i].args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // posix_spawnp returns the error number itself; errno is not consulted.
    int rc = posix_spawnp(&s.pid, calls[i].program.c_str(), &fa, &attr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      s.pid = -1;
      runs[i].missing = rc == ENOENT;
      runs[i].exit_code = 127;
    }
  }
  posix_spawnattr_destroy(&attr);
  for (int rc : configs) close(rc);
  // Waiting in order cannot stall a later child: output goes to memory files, not to pipes that
  // could fill up while nobody reads.
  for (size_t i = 0; i < calls.size(); ++i) {
    Started& s = started[i];
    if (s.pid > 0) {
      int status = 0;
      while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
      }
      runs[i].ran = WIFEXITED(status);
      // A child ended by a signal has no exit status; it gets 2, with ran false and the signal
      // recorded.
      runs[i].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
      runs[i].signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      runs[i].out = read_back(s.out);
      runs[i].err = read_back(s.err);
    }
    for (int fd : {s.out, s.err})
      if (fd >= 0) close(fd);
  }
  if (in >= 0) close(in);
  return runs;
}

// ran has to be tested too, since exit_code is 0 in a result that was never filled in.
bool mtools_succeeded(const MtoolsRun& run) { return run.ran && run.exit_code == 0; }

std::string mtools_failure(const std::string& program, const MtoolsRun& run) {
  // Tested first because a missing program also has ran false and would otherwise be reported as
  // not started.
  if (run.missing) return "mtools is not installed (no " + program + " on PATH)";
  if (!run.ran && run.signal) return program + " was stopped by a signal";
  if (!run.ran) return program + " could not be started";
  std::string text = run.err.empty() ? run.out : run.err;
  // the first line that says something
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    // A last line without a line end runs to the end of the text; i then passes the size and the
    // loop stops.
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) return program + " failed: " + line;
    i = j + 1;
  }
  return program + " failed (exit status " + std::to_string(run.exit_code) + ")";
}

std::string medium_root_name(const std::string& name) {
  std::string s = "::";
  for (char c : name) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
