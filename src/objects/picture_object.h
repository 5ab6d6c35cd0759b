// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <string>

namespace sc {

// What the editor needs of an object that shows a picture file (the image
// object): a new one takes the picture the author chose, from a file or the
// clipart gallery, or a region of the screen.
class TKPictureObject {
public:
    virtual ~TKPictureObject() = default;
    // False (the object unchanged) when the file cannot be read.
    virtual bool loadPictureFile(const std::string& fileName) = 0;
    // Takes a region of the screen; false when the object takes none.
    virtual bool loadScreenPicture(const QImage& shot) {
        (void)shot;
        return false;
    }
};

} // namespace sc
