// A volume written onto a medium through mtools, then read back and
// compared byte for byte. An image is never written in place: a copy of
// it beside it takes the volume, and replaces the image by one rename only
// once the volume reads back whole, so that at every moment the image is
// its old self or its new one. A disk keeps its previous volume until the
// new one is verified wherever the disk has room for both.
#pragma once
#include <string>
#include <vector>

#include "platform/media/capacity.h"

// volume is the host file; name the DOS name it takes at the medium's root
// ("KEEPSAKE.001"); scratch a host directory of this program's for the
// read-back copy. Every volume of a set already on the medium goes. False
// with the reason (the medium unchanged for an image). old, when given,
// names the set's volumes on the image (as read just before), so that it
// is not read again.
bool write_volume_to_image(const std::string& image, const std::string& volume, const std::string& name,
                           const std::string& scratch, std::string& why, const std::vector<std::string>* old = nullptr);
// Several volumes onto their images at once: each into its copy beside
// its image, all read back and compared, and only then each copy renamed
// over its image, in order. failed is the index of the write that failed
// (every image is then as it was, unless a rename itself failed).
struct ImageWrite {
  std::string image;
  std::string volume;              // the host file
  std::string name;                // "KEEPSAKE.001"
  std::vector<std::string> old;    // the set's volumes on the image now
};
bool write_volumes_to_images(const std::vector<ImageWrite>& writes, const std::string& scratch, size_t& failed,
                             std::string& why);
bool write_volume_to_disk(const std::string& device, const std::string& volume, const std::string& name,
                          const std::string& scratch, std::string& why);
// Whether the file name on the medium holds exactly what volume holds
// (read back with mcopy into scratch).
bool medium_file_matches(const std::string& medium, const std::string& name, const std::string& volume,
                         const std::string& scratch, std::string& why);
// The set's volumes removed from an image (as a copy renamed over it), for
// an image the new set no longer needs.
bool clear_volumes_from_image(const std::string& image, std::string& why);
// A new, empty image at path, formatted like like (its geometry).
bool make_image_like(const MediumState& like, const std::string& path, std::string& why);
// The name of the copy of an image that is being written (a leftover of a
// killed job is removed before the next copy is made).
std::string image_copy_name(const std::string& image);
