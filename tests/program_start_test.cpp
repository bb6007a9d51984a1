#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "control/dispatcher.h"
#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/host/command_tail.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/text.h"
#include "steps/program_start.h"
#include "test_support.h"

namespace {
// Launched from C:\UTIL, with C:\CV30 there to back up.
struct Launch {
  TempDir root;
  Launch() {
    headless_reset();
    start_on_drive_c(root, {"UTIL", "CV30"}, "UTIL");
  }
};
class Started : public HeadlessTest {
 protected:
  Launch l;
};
using ProgramStart = Started;
using Dispatcher = Started;

struct ParseRow {
  const char* tail;
  const char* path;
  const char* drive;
  const char* dir;
  const char* target;
  const char* size;
};
}  // namespace

// The parse table, through the real start-up on a real drive: the program
// starts, parses, reaches the command-line confirmation, whose probe and
// form check then decide; N (or the end of the keys) ends the run.
TEST_F(ProgramStart, ParseTable) {
  const ParseRow rows[] = {
      {"C:\\CV30 A 1440", "C:\\CV30", "C:", "CV30", "A", "1440"},
      {"c:\\cv30 b auto", "C:\\CV30", "C:", "CV30", "B", "a"},
      {"C:\\CV30 A AuTo", "C:\\CV30", "C:", "CV30", "A", "a"},
      {"C:\\CV30\\ A: 720", "C:\\CV30 ", "C:", "CV30 ", "A", "720"},
      {"C:\\CV30 A", "C:\\CV30", "C:", "CV30", "A", "C:\\C"},
      {"C:\\CV30", "", "", "(unchanged)", "C", "C:\\C"},
      {"C:\\CV30  A 1440", "C:\\CV30", "C:", "CV30", "", "A 14"},
      {"C:\\CV30 A 14400", "C:\\CV30", "C:", "CV30", "A", "1440"},
      {"C:\\ A 360", "C: ", "C:", "", "A", "360"},
      {"C:\\CV30 A 999", "C:\\CV30", "C:", "CV30", "A", "999"},
  };
  for (const ParseRow& r : rows) {
    Launch fresh;  // each row from a fresh launch
    host_dir = "(unchanged)";
    set_command_tail(r.tail);
    keyboard_script({"N"});
    try {
      Step next = program_start();
      ASSERT_TRUE(next.run) << r.tail;
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(command_tail, ucase(std::string(r.tail))) << r.tail;
    EXPECT_EQ(host_path, r.path) << r.tail;
    EXPECT_EQ(host_drive, r.drive) << r.tail;
    EXPECT_EQ(host_dir, r.dir) << r.tail;
    EXPECT_EQ(target_drive, r.target) << r.tail;
    EXPECT_EQ(volume_size, r.size) << r.tail;
    EXPECT_EQ(start_drive, "C:");
    EXPECT_EQ(start_dir, "UTIL");
  }
}

TEST_F(ProgramStart, BlankTailGoesToTheTitle) {
  set_command_tail("    ");
  Step next = program_start();
  ASSERT_TRUE(next.run);
  EXPECT_EQ(host_path, "");
  // the title waits for a key; the end of the script is that key
  next = next.run();
  EXPECT_EQ(host_path, kDefaultHostPath);
}

TEST_F(ProgramStart, CapturesTheLaunchDirectoryAndRemovesTheScratchFile) {
  make_dirs(l.root / "c/UTIL/Deeper");
  run_command("CD Deeper");
  capture_start_directory();
  EXPECT_EQ(start_drive, "C:");
  EXPECT_EQ(start_dir, "UTIL\\DEEPER");
  EXPECT_FALSE(exists(l.root / "c/UTIL/Deeper/TEMP.@@@"));
  run_command("CD\\");
  capture_start_directory();
  EXPECT_EQ(start_drive, "C:");
  EXPECT_EQ(start_dir, "");
  EXPECT_FALSE(exists(l.root / "c/TEMP.@@@"));
}

TEST_F(ProgramStart, ScratchFileThatCannotBeCreatedIsPassedOver) {
  arm_error_handler(interactive_error_handler);
  capture_start_directory();
  ASSERT_EQ(start_dir, "UTIL");
  // now the launch directory changes, but TEMP.@@@ cannot be created there
  // (a directory stands in its place)
  make_dirs(l.root / "c/OTHER/TEMP.@@@");
  run_command("CD\\OTHER");
  capture_start_directory();
  EXPECT_EQ(start_drive, "C:");
  EXPECT_EQ(start_dir, "UTIL");  // as at the previous start
  // a dangling link in its place is removed, never written through
  make_dirs(l.root / "c/THIRD");
  run_command("CD\\THIRD");
  EXPECT_EQ(symlink((l.root / "nowhere").c_str(), (l.root / "c/THIRD/TEMP.@@@").c_str()), 0);
  capture_start_directory();
  EXPECT_EQ(start_dir, "THIRD");
  EXPECT_FALSE(exists(l.root / "nowhere"));
  EXPECT_FALSE(exists(l.root / "c/THIRD/TEMP.@@@"));
}

TEST_F(ProgramStart, ShortPathLeavesHostDirUnchangedThroughThePassOver) {
  arm_error_handler(interactive_error_handler);
  host_dir = "EARLIER";
  command_tail = "C: A 360";
  parse_command_line();
  EXPECT_EQ(host_path, "C:");
  EXPECT_EQ(host_dir, "EARLIER");
  EXPECT_EQ(volume_size, "360");
}

namespace {
int g_restarts = 0;
Step restart_again() {
  if (++g_restarts >= 1000) end_program(kExitOk);
  note_restart_progress();  // as the main menu would: each restart is a new one
  arm_error_handler(interactive_error_handler);
  keyboard_script({"x"});
  // C:\NODIR does not exist: the probe fails, the handler shows its
  // message, takes the key and restarts the program
  host_drive = "C:";
  host_dir = "NODIR";
  open_file("C:\\NODIR\\TEST.TMP", 7, FileMode::output);
  return Step{};
}

void* thousand_restarts(void* out) {
  int status = -1;
  try {
    run_steps(restart_again);
  } catch (const ProgramEnd& e) {
    status = e.status;
  }
  *static_cast<int*>(out) = status;
  return nullptr;
}
}  // namespace

TEST_F(Dispatcher, AThousandRestartsUseConstantStack) {
  g_restarts = 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);  // far less than a thousand nested restarts would need
  pthread_t t;
  int status = -2;
  ASSERT_EQ(pthread_create(&t, &attr, thousand_restarts, &status), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_restarts, 1000);
}
