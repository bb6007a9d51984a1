// The process's standard descriptors kept open, so that a file opened
// later never lands on one of them.
#pragma once

// Descriptors 0, 1 and 2 open (on /dev/null when they were closed), so that
// arj's output file never lands on one of them.
void keep_standard_descriptors();
