#pragma once

#include "kits/PhotoAlbum.h"

namespace kits {

// The running system's photo album, under the sandbox's home. This desktop asks no
// one before the app adds to the album: access is always granted.
class SystemPhotoAlbum : public PhotoAlbum {
public:
    explicit SystemPhotoAlbum(dispatch::MainQueue& queue);

protected:
    bool accessGranted() const override;
};

}  // namespace kits
