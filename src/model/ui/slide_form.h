// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/job.h"
#include "common/ui/popup_button.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;

namespace sc {

class TKProject;
class TKSlide;

// The scene's property pages, each owned by its subsystem and opened by the
// scene panel in a popup.
enum class TSlidePageKind { Note, Audio, Keystroke, Image, Position, Action, Character };
inline constexpr int kSlidePageCount = 7;

// One scene page as its subsystem plugs it into the scene panel. A page
// without create stays a disabled popup.
struct TSlidePage {
    // Builds the page into the popup for the scene; null shows nothing.
    std::function<QWidget*(TPopupWindow& popup, TKSlide& slide)> create;
    // Reads the page back into the scene and frees it; true when it changed
    // a value (the project is then marked modified).
    std::function<bool(QWidget* page, TKSlide& slide)> close;
    // Pages with an "Apply to all scenes" box: true when it is checked as
    // the popup closes. Then applyToAll reads the page (before close) and
    // answers the work that copies its values to the other scenes; the work
    // runs as a job in the progress window and answers false when
    // cancelled.
    std::function<bool(QWidget* page)> applyToAllChecked;
    std::function<TKJob::Work(QWidget* page, TKSlide& source)> applyToAll;
};

// The process-wide registry of the scene pages, filled at start-up.
std::array<TSlidePage, kSlidePageCount>& slidePages();

// The property panel of the current scene while no object is current: the
// scene name, the visibility switch and the popups of the scene pages
// (note, background audio, key strokes, border, start, end action,
// character).
//
// The main window calls TSlideForm::showProperties(panel, slide), which
// reuses the panel's scene form or makes one, and shows what it answers.
class TSlideForm : public QWidget {
    Q_OBJECT

public:
    // Glyphs of Bitmap32List.
    enum Glyph { kGlyphIncluded = 0, kGlyphExcluded = 1, kGlyphAudio = 2, kGlyphNoAudio = 3 };
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 30;

    explicit TSlideForm(QWidget* parent = nullptr);
    ~TSlideForm() override;

    // The panel's scene form (its first child control when that is one,
    // else a new one in place of whatever the panel held), showing the
    // scene.
    static TSlideForm* showProperties(QWidget* parent, TKSlide& slide);
    // Shows or refreshes the form for the scene.
    void showProperties(TKSlide& slide);
    TKSlide* slide() const { return m_slide; }

    static QImage glyph(int index);
    // Characters that cannot be part of a scene name.
    static bool isRefusedNameChar(QChar c);
    void updateIncludeGlyph();
    TPopupForm* popup(TSlidePageKind kind) const;

    QLineEdit* edName = nullptr;
    QLabel* image32 = nullptr;
    QLabel* iInclude = nullptr;
    TPopupForm* pfNote = nullptr;
    QWidget* pKeystroke = nullptr;
    TPopupForm* pfKeystroke = nullptr;
    TPopupForm* pfAudio = nullptr;
    QWidget* pImage = nullptr;
    TPopupForm* pfImage = nullptr;
    TPopupForm* pfPosition = nullptr;
    TPopupForm* pfCharacter = nullptr;
    QWidget* pAction = nullptr;
    TPopupForm* pfAction = nullptr;

signals:
    // The project of the scene changed (also told to the project itself).
    void projectModified();
    // The start and character pages open at the first frame.
    void playheadToStartRequested();
    // Thumbnails of scenes an apply-to-all step changed must be rendered.
    void thumbnailsChanged();

public slots:
    void onEdNameChange(const QString& text);
    void onEdNameEnter();
    void onEdNameExit();
    void onIIncludeClick();
    void onFormPopupActivate(TSlidePageKind kind, TPopupWindow* popup);
    void onFormPopupDeactivate(TSlidePageKind kind, TPopupWindow* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markModified();
    TKProject* project() const;
    void updatePopups();
    void layoutPopups();

    TKSlide* m_slide = nullptr;
    QString m_keptName;
    bool m_loading = false;
    // The open pages; a page freed with its popup reads as null.
    std::array<QPointer<QWidget>, kSlidePageCount> m_pages{};
};

} // namespace sc
