// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_pad_math.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;

namespace sc {

class TKCharacter;

// The round controller pad of the Eyes, Head and Point tabs: a handle the
// author drags over a background picture; dragging it is a live recording.
// A handle let go near the centre rests exactly at the centre.
class TCharacterControllerFrame : public QWidget {
    Q_OBJECT

public:
    explicit TCharacterControllerFrame(QWidget* parent = nullptr);

    void setCharacter(TKCharacter* character) { m_character = character; }
    TKCharacter* character() const { return m_character; }
    // The background the owning tab draws; the radius follows its width.
    void setBackground(const QImage& picture);
    int32_t radius() const { return (m_background.width() - 10) / 2; }

    TPadPoint handlePos() const { return m_handle; }
    void setHandlePos(TPadPoint p);
    TPadPoint clampPosition(TPadPoint p) const { return onClampPosition ? onClampPosition(p) : p; }
    bool recording() const { return m_recording; }
    bool markerVisible() const { return m_markerVisible; }
    bool handleHot() const { return m_hot; }
    bool recIndicatorVisible() const;

    // The image's own coordinates (the pad centre at (135, 135)).
    void pressAt(QPoint at);
    void moveTo(QPoint at);
    void releaseAt(QPoint at);

    void startRecording();
    void stopRecording();
    // The scene run of a recording reached its end.
    void previewDone();

    std::function<TPadPoint(TPadPoint)> onClampPosition;
    std::function<void()> onStartRecording;
    std::function<void()> onStopRecording;
    // The scene run behind a recording: started with the drag, stopped with
    // its end (the panel wires them to the timeline).
    std::function<void(std::function<void()> done)> onPlayScene;
    std::function<void()> onStopScene;

    static constexpr int kImageSize = 270;
    static constexpr int kCenter = kImageSize / 2;

    // The pictures of the pad, drawn by the program.
    static QImage padBackground();
    static QImage handlePicture(bool hot);
    static QImage markerPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintImage(QWidget* target);
    bool overHandle(QPoint at) const;

    TKCharacter* m_character = nullptr;
    QWidget* m_image = nullptr;
    QLabel* m_rec = nullptr;
    QImage m_background;
    TPadPoint m_handle;
    QPoint m_grab;
    bool m_recording = false;
    bool m_hot = false;
    bool m_markerVisible = false;
};

} // namespace sc
