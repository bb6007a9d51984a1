// What a drive holds now, in one sentence, for the backup's confirmation:
// the set that backup would replace.
#pragma once
#include <string>

// "A: holds a set of 3 volumes, 4.1 MB, last written 2026-12-19 14:02";
// "A: holds no set"; empty when the set cannot be looked at (the drive is
// not mapped, a volume name holds no regular file).
std::string set_summary(char drive);
