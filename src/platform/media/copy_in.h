// A set's volumes copied off a medium with mtools into a host directory,
// for a restore, a listing or a check to read there. Nothing is written
// to the medium.
#pragma once
#include <string>
#include <vector>

// Copies every volume at the medium's root (KEEPSAKE.NNN) into dir, as
// keepsake.nnn; names gets the host names copied. A volume already in dir
// of the same name (the same volume on two media) is a fault. False with
// the reason.
// known, when given, is the medium as read just before (not read again).
struct MediumState;
bool copy_volumes_from_medium(const std::string& medium, const std::string& dir, std::vector<std::string>& names,
                              std::string& why, const MediumState* known = nullptr);
// The volumes of several images (each as read just before, in states)
// copied into dir by one mcopy, each image a drive of that run: false,
// with nothing left in dir, when that cannot be done (a volume on two of
// them, an image mtools' configuration cannot name, a failed copy); each
// image is then copied on its own, for the reason that names it.
bool copy_volumes_from_images(const std::vector<std::string>& images, const std::vector<MediumState>& states,
                              const std::string& dir);
