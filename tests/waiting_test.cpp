// The loops that wait on arj's output sleep in poll until it writes: while
// arj writes nothing they never wake; the answer feed wakes at most once a
// write (no naps between reads).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/arj/arj_output_follower.h"
#include "platform/host/answer_feed.h"

namespace {
// The times the calling thread has gone to sleep of its own accord.
long own_sleeps() {
  std::ifstream in("/proc/thread-self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

// --list's and --check's reader: 300 ms of silence, then a few writes.
TEST(Waiting, TheInspectReaderSleepsWhileArjIsSilent) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  Follow f;
  f.fd = p[0];
  f.done_fd = eventfd(0, EFD_CLOEXEC);
  long sleeps = -1;
  std::thread reader([&] {
    long before = own_sleeps();
    follow(f);
    sleeps = own_sleeps() - before;
  });
  pause_ms(300);
  const int writes = 5;
  for (int i = 0; i < writes; ++i) {
    ASSERT_EQ(write(p[1], "line\n", 5), 5);
    pause_ms(20);
  }
  close(p[1]);
  f.done = true;
  uint64_t one = 1;
  ASSERT_EQ(write(f.done_fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  reader.join();
  close(p[0]);
  close(f.done_fd);
  EXPECT_EQ(f.out, "line\nline\nline\nline\nline\n");
  ASSERT_GE(sleeps, 0);
  // per write one sleep in poll and one while arj's output gathers, one
  // for the end, a few to spare (never one per few milliseconds of silence)
  EXPECT_LE(sleeps, 2 * writes + 4) << "the reader woke " << sleeps << " times";
  std::cout << "[ figures  ] inspect reader: " << sleeps << " sleeps for " << writes << " writes and 400 ms\n";
}

// The answer feed while the program writes now and then: its output passes
// through whole, one waking per write, none while it is silent.
namespace {
// How often the answer feed slept while `program` (this test, writing
// from here) wrote to it and then closed its output.
long feed_sleeps_while(const std::function<void(int program_out)>& program) {
  AnswerFeed feed;
  if (!answer_feed_open(feed)) return -1;
  int program_out = feed.program_out;
  feed.program_out = -1;
  close(feed.program_in);
  feed.program_in = -1;
  long sleeps = -1;
  std::thread runner([&] {
    long before = own_sleeps();
    answer_feed_run(feed);
    sleeps = own_sleeps() - before;
  });
  program(program_out);
  close(program_out);
  runner.join();
  answer_feed_close(feed);
  return sleeps;
}
}  // namespace

TEST(Waiting, TheAnswerFeedWakesOncePerWrite) {
  const int writes = 20;
  long sleeps = feed_sleeps_while([&](int program_out) {
    pause_ms(300);
    for (int i = 0; i < writes; ++i) {
      ASSERT_EQ(write(program_out, ".", 1), 1);
      pause_ms(10);
    }
  });
  std::cout << "\n";
  ASSERT_GE(sleeps, 0);
  EXPECT_LE(sleeps, writes + 4) << "the feed woke " << sleeps << " times";
  std::cout << "[ figures  ] answer feed: " << sleeps << " sleeps for " << writes << " writes and 500 ms\n";
}

// A writer as fast as arj adding small files (a few bytes a write, without
// a pause): its output gathers between wakings, which come at most about
// twice in each 8 ms, not once for each write.
TEST(Waiting, TheAnswerFeedGathersAFastWriter) {
  const int writes = 4000;
  long ms = 0;
  long sleeps = feed_sleeps_while([&](int program_out) {
    pause_ms(100);
    auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < writes; ++i) {
      ASSERT_EQ(write(program_out, "\r", 1), 1);
      if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  });
  ASSERT_GE(sleeps, 0);
  EXPECT_LE(sleeps, 2 * (ms / 8 + 1) + 6) << "the feed woke " << sleeps << " times in " << ms << " ms";
  std::cout << "[ figures  ] answer feed: " << sleeps << " sleeps for " << writes << " writes in " << ms << " ms\n";
}
