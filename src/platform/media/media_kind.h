// The media of a drive that is FAT media (the drive's kind, its images in
// order or its one device), each named for reasons and prompts.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/drives.h"

struct Medium {
  char letter = 0;
  DriveKind kind = DriveKind::images;
  std::string file;   // the image or the device
  size_t index = 0;   // the image's place, from 0
  size_t count = 0;   // how many images the drive has
};

bool drive_is_media(char letter);
std::vector<Medium> drive_media(char letter);
// "A: (image 2 of 3, /home/u/b.img)", "A: (the disk in /dev/fd0)".
std::string medium_label(const Medium& m);
// The name for a new image after last: its number counted on
// ("backup1.img" -> "backup2.img", "a.img" -> "a-2.img"), the first one
// after it that does not exist.
std::string next_image_name(const std::string& last);
