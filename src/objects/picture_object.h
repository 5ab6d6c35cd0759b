// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sc {

// What the editor needs of an object that shows a picture file (the image
// object): a new one takes the picture the author chose, from a file or the
// clipart gallery.
class TKPictureObject {
public:
    virtual ~TKPictureObject() = default;
    // False (the object unchanged) when the file cannot be read.
    virtual bool loadPictureFile(const std::string& fileName) = 0;
};

} // namespace sc
