// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/click_action.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace sc {

class TColorBtn;
class TGaugePick;
class TKCheckbox;
class TKSlide;

// Answers whether to go on after each scene of an "Apply to all scenes"
// run, with the percentage done; false stops the run.
using TKApplyProgress = std::function<bool(int percent)>;

// The scene's note: every edit is written into the scene at once.
class TSlideNFrame : public QWidget {
    Q_OBJECT

public:
    TSlideNFrame(TKSlide& slide, QWidget* parent = nullptr);
    QPlainTextEdit* memo() const { return m_memo; }
    bool changed() const { return m_changed; }

private:
    TKSlide& m_slide;
    QPlainTextEdit* m_memo = nullptr;
    bool m_changed = false;
};

// The scene's base placement: rotations, scale, opacity and offset, in
// force before its first transformation point.
class TSlidePFrame : public QWidget {
    Q_OBJECT

public:
    // Tags of the values, as the reset buttons and the drop-down menu use.
    enum Value { kRotationX = 1, kRotationY, kRotationZ, kScale, kOpacity, kOffset };

    TSlidePFrame(TKSlide& slide, QWidget* parent = nullptr);

    TGaugePick* gauge(Value value) const;
    QLabel* caption(Value value) const;
    TKCheckbox* applyToAllBox() const { return m_applyToAll; }
    bool changed() const { return m_changed; }

    // Moves a gauge as the user's drag does.
    void setGauge(Value value, int position);
    void reset(Value value);
    void resetAll();
    // Every transformation point of the scene takes the scene's base value.
    void applyToAllTransformations(Value value);
    // Every scene with recorded frames of the project takes the seven base
    // values; false when progress stopped the run.
    static bool applyToAllScenes(TKSlide& source, const TKApplyProgress& progress);

private:
    void load();
    void store();
    void showCaptions();

    TKSlide& m_slide;
    TGaugePick* m_gauges[5] = {};
    QLabel* m_captions[6] = {};
    TKCheckbox* m_applyToAll = nullptr;
    bool m_loading = false;
    bool m_changed = false;
};

// The scene's end action: continue, go to a scene and mark, a movie, an
// address, close, run a program or JavaScript.
class TSAFrame : public QWidget {
    Q_OBJECT

public:
    TSAFrame(TKSlide& slide, QWidget* parent = nullptr);

    QComboBox* actionBox() const { return m_action; }
    QComboBox* sceneBox() const { return m_scene; }
    QComboBox* markBox() const { return m_marks; }
    QLineEdit* movieEdit() const { return m_movie; }
    QComboBox* windowBox() const { return m_window; }
    QLineEdit* urlEdit() const { return m_url; }
    QLineEdit* exeEdit() const { return m_exe; }
    TKCheckbox* exeCloseBox() const { return m_exeClose; }
    QPlainTextEdit* javaScriptEdit() const { return m_javaScript; }
    QToolButton* javaScriptButton() const { return m_javaScriptButton; }
    bool changed() const { return m_changed; }

    // The action codes of the list's items in order.
    static const uint8_t kCodes[7];

    // Set by the program: edits the code in the JavaScript editor; true
    // when accepted.
    static std::function<bool(QWidget* parent, std::string& code)>& javaScriptEditor();

private:
    void load();
    void fillMarks();
    void store();

    TKSlide& m_slide;
    TKClickAction m_record;
    QComboBox* m_action = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_scene = nullptr;
    QComboBox* m_marks = nullptr;
    std::vector<int32_t> m_markIds;
    QLineEdit* m_movie = nullptr;
    QComboBox* m_window = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_exe = nullptr;
    TKCheckbox* m_exeClose = nullptr;
    QPlainTextEdit* m_javaScript = nullptr;
    QToolButton* m_javaScriptButton = nullptr;
    bool m_loading = false;
    bool m_changed = false;
};

// The scene's border and effects: border colour, width and padding,
// reflection and drop shadow.
class TSlideBFrame : public QWidget {
    Q_OBJECT

public:
    TSlideBFrame(TKSlide& slide, QWidget* parent = nullptr);

    TKCheckbox* borderBox() const { return m_border; }
    QWidget* borderPanel() const { return m_panel1; }
    TColorBtn* colourButton() const { return m_colour; }
    TGaugePick* widthGauge() const { return m_width; }
    TGaugePick* paddingGauge() const { return m_padding; }
    TKCheckbox* reflectionBox() const { return m_reflection; }
    TKCheckbox* dropShadowBox() const { return m_dropShadow; }
    TKCheckbox* applyToAllBox() const { return m_applyToAll; }
    bool changed() const { return m_changed; }

    static bool applyToAllScenes(TKSlide& source, const TKApplyProgress& progress);

private:
    void load();
    void store();
    void layoutPanels();

    TKSlide& m_slide;
    TKCheckbox* m_border = nullptr;
    QWidget* m_panel1 = nullptr;
    QWidget* m_panel2 = nullptr;
    TColorBtn* m_colour = nullptr;
    TGaugePick* m_width = nullptr;
    TGaugePick* m_padding = nullptr;
    TKCheckbox* m_reflection = nullptr;
    TKCheckbox* m_dropShadow = nullptr;
    TKCheckbox* m_applyToAll = nullptr;
    bool m_loading = false;
    bool m_changed = false;
};

// Plugs the four pages into the scene panel's popups.
void installScenePages();

} // namespace sc
