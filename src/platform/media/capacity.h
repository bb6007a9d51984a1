// What a FAT medium holds and how much it can take, read with minfo (its
// boot sector) and mdir (its root directory and free space).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MediumFile {
  std::string name;  // the DOS name at the root, "KEEPSAKE.000"
  uint64_t size = 0;
};

struct MediumState {
  uint64_t sector_bytes = 0;
  uint64_t cluster_bytes = 0;
  uint64_t total_bytes = 0;  // the file system's sectors
  uint64_t free_bytes = 0;
  std::vector<MediumFile> files;  // the root's files (no directories)
  // The geometry, as mformat takes it again for a new image like it.
  int tracks = 0, heads = 0, sectors = 0;
};

// file is an image or a block device. False with the reason ("not a FAT
// file system", mtools's own words, mtools missing) when it cannot be read.
bool read_medium(const std::string& file, MediumState& state, std::string& why);
// The same for several media at once: one state and one reason each; true
// when every one could be read.
bool read_media(const std::vector<std::string>& files, std::vector<MediumState>& states,
                std::vector<std::string>& whys);
// The volume files of a set at the medium's root, by name ("KEEPSAKE.000" ...).
std::vector<MediumFile> medium_volumes(const MediumState& state);
// The bytes a new volume may take once the medium's own previous volumes
// are gone: its free space and the clusters they hold.
uint64_t room_for_volume(const MediumState& state);
// The most a volume may be on this medium while its previous volumes
// stay until the new one is verified.
uint64_t room_beside_previous(const MediumState& state);
