// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace sc {

// The in-place text editor as the objects see it: while an object is edited
// in place, the editor's own picture of the text replaces the object's text,
// at the editor's text position inside the object.
class TKInPlaceTextView {
public:
    virtual ~TKInPlaceTextView() = default;
    virtual QImage textPicture() const = 0;
    virtual int getTextLeft() const = 0;
    virtual int getTextTop() const = 0;
};

// The editor registers itself while it exists (null: none).
void setInPlaceTextView(TKInPlaceTextView* view);
TKInPlaceTextView* inPlaceTextView();

} // namespace sc
