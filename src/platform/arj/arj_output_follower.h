// Reading arj's standard output while arj runs: what it wrote, its
// questions passed on to standard error, and for a listing the names of
// each volume it announces, read from the volume's headers while it is
// there.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/arj/arj_headers.h"

// arj's standard output, written into a pipe and read from here while arj
// runs. The reader sleeps in poll until the pipe holds something (or arj
// has ended) and takes all there is at each waking: while arj writes
// nothing it never wakes. While arj writes, its output gathers in the pipe
// for a few milliseconds between two looks (a reader woken by each of its
// small writes would cost arj a switch each time). A line left unended and unchanged for a while is one of
// arj's questions: it goes to standard error, for the person who answers
// it on standard input, with arj's "Can't open ..." before it when the
// disk asked for was not there. For a listing, each volume arj announces
// has its names read from its headers while it is there.
struct Follow {
  int fd = -1;       // the pipe's reading end, not blocking
  int done_fd = -1;  // an eventfd: readable once arj has ended
  std::atomic<bool> done{false};
  std::string out;
  bool want_names = false;
  size_t scanned = 0;  // of out, the lines looked at for volumes
  std::vector<AnnouncedVolume> volumes;
};

// Reads f.fd until f.done is set and the pipe is drained (run on a thread
// of its own while arj runs).
void follow(Follow& f);
