// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/mark_action_page.h"

#include "common/ui/javascript_editor.h"
#include "model/click_action.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "timeline/ui/timeline_painter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// Builds the form that edits one timeline mark's action and writes the edits straight back into
// that mark. The constructor lays out one stacked page per action, load copies the stored action
// and parameters into the widgets, and store copies the chosen page back and emits changed. The
// combo row, the page index and the stored action code are one and the same number, so their
// orders have to agree. m_loading blocks store while code fills widgets, and fillMarks keeps
// m_markIds parallel to the rows of the mark box.
TKProject* projectOf(TKSlide* scene) {
    // Null stands both for no scene and for an owner that is not a project, so callers need a
    // single test.
    return scene ? dynamic_cast<TKProject*>(&scene->owner()) : nullptr;
}

} // namespace

// The function-local static is one editor shared by all pages. It starts as an empty function and
// is set through the returned reference.
std::function<bool(QWidget* parent, std::string& code)>& TKMarkActionPage::javaScriptEditor() {
    static std::function<bool(QWidget*, std::string&)> editor;
    return editor;
}

TKMarkActionPage::TKMarkActionPage(TKTimelineMark& mark, TKSlide* shownScene, QWidget* parent)
    : QWidget(parent), m_mark(mark), m_shown(shownScene) {
    setFont(timelineFont(8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QFormLayout;
    m_action = new QComboBox;
    m_action->setObjectName(QStringLiteral("cbAction"));
    // The row is cast to the action code in store and selected from it in load, so a new action
    // needs its row, its page and its code at the same position.
    m_action->addItems({tr("None"), tr("Stop"), tr("Go To Scene"), tr("Go To Movie"),
                        tr("Go To URL"), tr("Send E-Mail"), tr("Close"), tr("Run EXE"),
                        tr("Execute JavaScript")});
    m_action->setMaxVisibleItems(9);
    top->addRow(tr("Action"), m_action);
    layout->addLayout(top);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);
    // Appends the next page to the stack, so the order of the calls below decides which page
    // belongs to which action row.
    auto page = [this] {
        auto* w = new QWidget;
        auto* f = new QFormLayout(w);
        f->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(w);
        return f;
    };
    auto browse = [this](QLineEdit* edit, const QString& filter) {
        auto* button = new QToolButton;
        button->setText(QStringLiteral("..."));
        connect(button, &QToolButton::clicked, this, [this, edit, filter] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
            // A cancelled dialog returns an empty string and leaves the field alone. Only the file
            // name is kept, so C:/media/intro.swf becomes intro.swf.
            if (!file.isEmpty())
                edit->setText(QFileInfo(file).fileName());
        });
        return button;
    };
    page()->addRow(new QLabel(tr("Take no action")));
    page()->addRow(new QLabel(tr("Stop Movie")));
    QFormLayout* scene = page();
    m_scene = new QComboBox;
    m_scene->setObjectName(QStringLiteral("cbFrame"));
    m_marks = new QComboBox;
    m_marks->setObjectName(QStringLiteral("cbmarks"));
    m_marks->setMaxVisibleItems(20);
    scene->addRow(tr("Scene"), m_scene);
    scene->addRow(tr("Mark"), m_marks);
    QFormLayout* movie = page();
    m_movie = new QLineEdit;
    m_movie->setObjectName(QStringLiteral("edMovie"));
    movie->addRow(tr("Movie"), m_movie);
    movie->addRow(browse(m_movie, tr("Flash Movies") + " (*.swf)"));
    QFormLayout* url = page();
    m_url = new QLineEdit(QStringLiteral("http://"));
    m_url->setObjectName(QStringLiteral("edURL"));
    m_window = new QComboBox;
    m_window->setObjectName(QStringLiteral("cbWindowURL"));
    m_window->addItems({tr("Current "), tr("New"), tr("Parent"), tr("Top")});
    url->addRow(tr("URL"), m_url);
    url->addRow(tr("Window"), m_window);
    QFormLayout* email = page();
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("edEmail"));
    email->addRow(tr("E-Mail"), m_email);
    page()->addRow(new QLabel(tr("Close Movie")));
    QFormLayout* exe = page();
    m_exe = new QLineEdit;
    m_exe->setObjectName(QStringLiteral("edExe"));
    m_exeClose = new QCheckBox(tr("Close"));
    m_exeClose->setObjectName(QStringLiteral("ckExe"));
    exe->addRow(tr("EXE"), m_exe);
    exe->addRow(browse(m_exe, tr("EXE Files") + " (*.exe *.com *.bat)"));
    exe->addRow(m_exeClose);
    // Passes the accessor rather than the editor it returns now, so an editor installed later can
    // still be found.
    m_javaScript =
        addJavaScriptCodeRow(page(), this, 60, &TKMarkActionPage::javaScriptEditor, [this] {
            store();
        }).code;

    // Runs before the connections below, so filling the widgets does not set off their handlers.
    load();
    connect(m_action, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        store();
    });
    connect(m_scene, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading)
            return;
        // The marks have to be rebuilt before store runs, or an id from the old scene would be
        // saved with the new scene's number.
        fillMarks();
        store();
    });
    connect(m_marks, &QComboBox::currentIndexChanged, this, &TKMarkActionPage::store);
    connect(m_window, &QComboBox::currentIndexChanged, this, &TKMarkActionPage::store);
    for (QLineEdit* line : {m_movie, m_url, m_email, m_exe})
        connect(line, &QLineEdit::textChanged, this, &TKMarkActionPage::store);
    connect(m_exeClose, &QCheckBox::clicked, this, &TKMarkActionPage::store);
    adjustSize();
}

// Uses the combo row as an index into the project's slides, so the scene names have to be listed
// in slide order. Without a project or a valid row the result is null.
TKSlide* TKMarkActionPage::chosenScene() const {
    TKProject* project = projectOf(m_shown);
    const int row = m_scene->currentIndex();
    return project && row >= 0 && row < project->slides().count() ? project->slides().getItem(row)
                                                                  : nullptr;
}

void TKMarkActionPage::load() {
    m_loading = true;
    // An action code past the last known one is shown as None. The mark keeps its own code until
    // the next store.
    const uint8_t code = m_mark.action() <= TKTimelineMark::kJavaScript ? m_mark.action() : 0;
    m_action->setCurrentIndex(code);
    m_pages->setCurrentIndex(code);
    if (TKProject* project = projectOf(m_shown))
        for (const std::string& name : project->getSceneNames())
            m_scene->addItem(QString::fromStdString(name));
    const QString p1 = QString::fromStdString(m_mark.param1());
    switch (code) {
    case TKTimelineMark::kGoToScene: {
        TKProject* project = projectOf(m_shown);
        const int index =
            project ? project->indexOfSceneNumber(parseStoredInt(m_mark.param1(), 1)) : -1;
        // An index of -1, as when there is no project, is raised to 0, so the first scene is
        // shown.
        m_scene->setCurrentIndex(std::max(index, 0));
        break;
    }
    case TKTimelineMark::kGoToMovie:
        m_movie->setText(p1);
        break;
    case TKTimelineMark::kGoToUrl:
        m_url->setText(p1);
        // Keeps the row within the four window entries: a stored 7 selects row 3.
        m_window->setCurrentIndex(std::clamp(parseStoredInt(m_mark.param2(), 0), 0, 3));
        break;
    case TKTimelineMark::kSendEmail:
        m_email->setText(p1);
        break;
    case TKTimelineMark::kRunExe:
        m_exe->setText(p1);
        m_exeClose->setChecked(parseStoredInt(m_mark.param2(), 0) != 0);
        break;
    case TKTimelineMark::kJavaScript:
        m_javaScript->setPlainText(p1);
        break;
    default:
        break;
    }
    // Reads the scene row set above, so it has to come after the switch.
    fillMarks();
    m_loading = false;
}

void TKMarkActionPage::fillMarks() {
    // Clearing and filling the box changes its current row, which would call store with a
    // half-built list. The former value is restored because load calls this with the flag already
    // set and the scene box with it clear.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_marks->clear();
    m_markIds.clear();
    m_marks->addItem(tr("Beginning"));
    m_markIds.push_back(TKClickAction::kSceneStartMark);
    TKSlide* chosen = chosenScene();
    const int32_t wanted = parseStoredInt(m_mark.param2(), TKClickAction::kSceneStartMark);
    int row = 0;
    if (chosen) {
        const TKTimelineMarks& marks = chosen->marks();
        for (int i = 0; i < marks.getCount(); ++i) {
            const TKTimelineMark* mark = marks.getMark(i);
            if (mark == &m_mark)
                continue;
            // Marks are numbered by their place in the whole list, so skipping the edited mark
            // leaves a gap. Frame 45 with a transition of 15 frames gives 60 / 30, shown as 2.000.
            QString text = QStringLiteral("[%1] %2").arg(i + 1).arg(
                double(mark->getFrame() + chosen->transitionDuration()) / 30.0, 0, 'f', 3);
            if (!mark->name().empty())
                text += " - " + QString::fromStdString(mark->name());
            // Taken before the item is added, the count is the row this mark is about to get.
            if (mark->id() == wanted)
                row = m_marks->count();
            m_marks->addItem(text);
            m_markIds.push_back(mark->id());
        }
    }
    m_marks->addItem(tr("End of Scene"));
    m_markIds.push_back(TKClickAction::kSceneEndMark);
    if (wanted == TKClickAction::kSceneEndMark)
        row = m_marks->count() - 1;
    // Another scene than the stored one starts at its beginning.
    if (chosen && parseStoredInt(m_mark.param1(), 1) != chosen->number())
        row = 0;
    m_marks->setCurrentIndex(row);
    m_loading = wasLoading;
}

// Writes the action first, then only the parameters its page has fields for. None, Stop and Close
// leave both parameters as they were.
void TKMarkActionPage::store() {
    if (m_loading)
        return;
    const int code = m_action->currentIndex();
    m_mark.setAction(uint8_t(code));
    // Movie, e-mail and JavaScript have no field for the second parameter and hand this copy back
    // unchanged.
    const std::string p2 = m_mark.param2();
    switch (code) {
    case TKTimelineMark::kGoToScene:
        // Without a chosen scene the action still changes but the stored parameters stay.
        if (TKSlide* chosen = chosenScene()) {
            const int row = m_marks->currentIndex();
            const int32_t id = row >= 0 && row < int(m_markIds.size())
                                   ? m_markIds[size_t(row)]
                                   : TKClickAction::kSceneStartMark;
            m_mark.setParams(std::to_string(chosen->number()), std::to_string(id));
        }
        break;
    case TKTimelineMark::kGoToMovie:
        m_mark.setParams(m_movie->text().toStdString(), p2);
        break;
    case TKTimelineMark::kGoToUrl:
        m_mark.setParams(m_url->text().toStdString(), std::to_string(m_window->currentIndex()));
        break;
    case TKTimelineMark::kSendEmail:
        m_mark.setParams(m_email->text().toStdString(), p2);
        break;
    case TKTimelineMark::kRunExe:
        m_mark.setParams(m_exe->text().toStdString(), m_exeClose->isChecked() ? "1" : "0");
        break;
    case TKTimelineMark::kJavaScript:
        m_mark.setParams(m_javaScript->toPlainText().toStdString(), p2);
        break;
    default:
        break;
    }
    emit changed();
}

} // namespace sc
