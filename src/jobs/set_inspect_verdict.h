// Looking inside a set: naming what arj's run says about it (whole, not
// whole, damaged, not read to its end), with the volumes and entries by
// their DOS names.
#pragma once
#include <cstddef>
#include <string>

#include "jobs/set_inspect_prepare.h"
#include "platform/arj/arj_capture.h"
#include "platform/arj/arj_report.h"

// An entry as arj named it, as a DOS path.
std::string dos_entry(const std::string& arj_path);
// A volume as arj named it (its host path), as the drive's DOS name.
std::string dos_volume(char drive, const VolumeSet& set, const std::string& host);
// How many volumes arj read.
size_t volume_count(const ArjReport& r);
// What arj's run says about the set (testing: arj t rather than arj v).
Verdict judge(char drive, const VolumeSet& set, const ArjRun& run, const ArjReport& r, bool testing);
