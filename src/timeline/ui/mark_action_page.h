// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace sc {

class TKSlide;
class TKTimelineMark;

// Edits the action of one timeline mark: every change goes into the mark at
// once. Go To Scene offers the scenes of the shown scene's project and
// their marks, never the edited mark itself.
class TKMarkActionPage : public QWidget {
    Q_OBJECT

public:
    TKMarkActionPage(TKTimelineMark& mark, TKSlide* shownScene, QWidget* parent = nullptr);

    QComboBox* actionBox() const { return m_action; }
    QComboBox* sceneBox() const { return m_scene; }
    QComboBox* markBox() const { return m_marks; }
    QLineEdit* urlEdit() const { return m_url; }
    QComboBox* windowBox() const { return m_window; }

    // Set by the program: edits the code in the JavaScript editor; true
    // when accepted.
    static std::function<bool(QWidget* parent, std::string& code)>& javaScriptEditor();

signals:
    // The mark changed.
    void changed();

private:
    void load();
    void fillMarks();
    void store();
    TKSlide* chosenScene() const;

    TKTimelineMark& m_mark;
    TKSlide* m_shown;
    bool m_loading = true;
    // Ids of the rows of the mark list.
    std::vector<int32_t> m_markIds;
    QComboBox* m_action = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_scene = nullptr;
    QComboBox* m_marks = nullptr;
    QLineEdit* m_movie = nullptr;
    QLineEdit* m_url = nullptr;
    QComboBox* m_window = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_exe = nullptr;
    QCheckBox* m_exeClose = nullptr;
    QPlainTextEdit* m_javaScript = nullptr;
};

} // namespace sc
