/*
 * Answers every access check with yes; the rest is PhotoAlbum's.
 */
#include "kits/SystemPhotoAlbum.h"

namespace kits {

SystemPhotoAlbum::SystemPhotoAlbum(dispatch::MainQueue& queue) : PhotoAlbum(queue, std::nullopt) {}

bool SystemPhotoAlbum::accessGranted() const { return true; }

}  // namespace kits
