// Loaded into arj (LD_PRELOAD) when its output is read from a pipe for
// looking inside a set: arj makes its standard output unbuffered at its
// start (setbuf(stdout, NULL)) and then writes a few bytes at a time, and
// each of those writes into a pipe costs it more than the whole listing
// costs into /dev/null. Here that one call makes it line-buffered instead:
// the same bytes, a write a line. Standard input is marked line-buffered
// too (it is read as before, a block at a time), so that, as on a
// terminal, arj's output is written out before each of its reads of it: a
// question is on the pipe while arj waits for its answer.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void setbuf(FILE* stream, char* buf) {
  if (stream == stdout && !buf) {
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    setvbuf(stdin, nullptr, _IOLBF, BUFSIZ);
    return;
  }
  setvbuf(stream, buf, buf ? _IOFBF : _IONBF, BUFSIZ);
}
