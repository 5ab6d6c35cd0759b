// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace sc {

class TKBase;
class TKContext;

// The picture file of a new image object from its source: 0 a file of the
// open dialog, 1 a clipart of the gallery (opened on the category chosen
// last); empty when cancelled, and for any other source.
QString choosePictureFile(const TKContext& context, int source, QWidget* parent = nullptr);

// Chooses the picture and gives it to the new image object (source 2: a
// region of the screen taken on the spot); false when no
// picture was chosen, the object shows no picture files, or the file could
// not be read (the author is told).
bool choosePictureFor(TKBase& image, int source, QWidget* parent = nullptr);

} // namespace sc
