// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A canvas for exports in tests: it renders the recorded background the
// scene uploaded (its objects are not drawn), which is enough to tell the
// pictures of the changes apart.

#include "common/canvas_view.h"

namespace sc::test {

// Keeps the last uploaded background and gives it back as the rendered picture. uploadBackground
// fills the one field and renderToBitmap reads it, so an upload has to come before the first
// render. The other overrides ignore their arguments, so rotation, cursor, border or opacity
// changes do not show in the output.
class PictureCanvas : public TKCanvasView {
public:
    void setLayers(T3DLayerList*) override {}
    void setBackgroundSelected(bool) override {}
    void setPickPoint(bool) override {}
    void setHasBackground(bool) override {}
    void setBackgroundLocked(bool) override {}
    void setBorder(bool) override {}
    void setBorderWidth(int32_t) override {}
    void setBorderColor(uint32_t) override {}
    void setBorderPadding(int32_t) override {}
    void setReflection(bool) override {}
    // A deep copy, so the kept picture does not change when the caller draws on its image or frees
    // the buffer behind it.
    void uploadBackground(const QImage& picture) override { m_picture = picture.copy(); }
    void resizeBackgroundIfNeeded() override {}
    void setRotationX(float) override {}
    void setRotationY(float) override {}
    void setRotationZ(float) override {}
    void setBackgroundScale(float) override {}
    void setOffsetX(float) override {}
    void setOffsetY(float) override {}
    void setBackgroundOpacity(int32_t) override {}
    void setViewRect(const TFloatRect&) override {}
    void setTransformationPoints(const void*, int32_t) override {}
    void setCursorVisible(bool) override {}
    void setCursorPosition(int32_t, int32_t) override {}
    void setHotSpot(int32_t, int32_t) override {}
    void setCursorScale(float) override {}
    void setHighlight(bool, uint32_t, int32_t, int32_t) override {}
    void setClickEffect(bool) override {}
    void setClick(int32_t, int32_t, uint32_t, int32_t) override {}
    void setCursorSelected(bool) override {}
    void setPathKind(uint8_t) override {}
    void clearCursorPath() override {}
    void setCursorPath(std::vector<TIntPoint>) override {}
    void uploadCursor(const QImage&) override {}
    void setCharacterVisible(bool) override {}
    void uploadCharacter(const QImage&) override {}
    void setCharacterBounds(const TFloatRect&) override {}
    void setCharacterOpacity(int32_t) override {}
    bool renderToBitmap(QImage& picture) override {
        // Nothing has been uploaded yet: the caller's picture is left untouched and false tells it
        // so.
        if (m_picture.isNull())
            return false;
        // The format is the same whatever was uploaded, but the size is that of the upload, as the
        // view rectangle is ignored.
        picture = m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return true;
    }

private:
    QImage m_picture;
};

} // namespace sc::test
