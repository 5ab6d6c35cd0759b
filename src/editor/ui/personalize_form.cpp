// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/personalize_form.h"

#include "characters/model_manager.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "editor/ui/auto_actions_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sc {

namespace {

using S = TProgramSettings;

// Builds the dialog as a check list beside a stack of pages, with most choices tied to the program
// settings by pairs of getter and setter pointers. The constructor reads the settings into the
// widgets, and flag and text record the ones they make, so that save can walk the same tables to
// write them back. Choosing a row shows its page, ticking a row updates what depends on the
// character, and m_loading keeps the size box from reacting while it is filled. executePersonalize
// runs the dialog and stores the choices once it has closed.
struct RowSetting {
    const char* caption;
    bool (S::*get)() const;
    void (S::*set)(bool);
};

// The check list: group rows have no setting.
const RowSetting kRows[] = {
    {"// Movie", nullptr, nullptr},
    {"Resize", &S::personalizeResize, &S::setPersonalizeResize},
    {"Add Character", &S::personalizeAddCharacter, &S::setPersonalizeAddCharacter},
    {"Add Intro Scene", &S::personalizeIntro, &S::setPersonalizeIntro},
    {"Add End Scene", &S::personalizeEnd, &S::setPersonalizeEnd},
    {"Modify Cursors", &S::personalizeCursors, &S::setPersonalizeCursors},
    {"Controls", &S::personalizeControls, &S::setPersonalizeControls},
    {"// Auto", nullptr, nullptr},
    {"Auto-Text", &S::personalizeAutoText, &S::setPersonalizeAutoText},
    {"Auto-Highlight", &S::personalizeAutoHighlight, &S::setPersonalizeAutoHighlight},
    {"Auto-Interact", &S::personalizeAutoInteract, &S::setPersonalizeAutoInteract},
    {"Auto-Zoom", &S::personalizeAutoZoom, &S::setPersonalizeAutoZoom},
    {"Auto-Rotate", &S::personalizeAutoRotate, &S::setPersonalizeAutoRotate},
    {"Auto-Animate", &S::personalizeAutoAnimate, &S::setPersonalizeAutoAnimate},
};

// Adds a named page with a vertical layout to the stack. The page's index is its place in the
// order of these calls, and checkListClick computes that index from the row, so pages must be
// created in row order.
QWidget* page(QStackedWidget* stack, const char* name) {
    auto* w = new QWidget(stack);
    w->setObjectName(QLatin1String(name));
    new QVBoxLayout(w);
    stack->addWidget(w);
    return w;
}

} // namespace

// Makes a check box that starts at the setting's value and remembers its accessors for save. The
// widget passed in must already have a layout, since the box is appended to it.
QCheckBox* TBulkActionsForm::flag(QWidget* on, const char* name, const QString& caption,
                                  bool (S::*get)() const, void (S::*set)(bool)) {
    auto* box = new QCheckBox(caption, on);
    box->setObjectName(QLatin1String(name));
    box->setChecked((m_settings.*get)());
    on->layout()->addWidget(box);
    m_flags.push_back({box, get, set});
    return box;
}

// The counterpart of flag for a text setting: the memo starts with the stored text, and save
// writes its plain text back through the recorded setter. It needs a layout on the widget too.
QPlainTextEdit* TBulkActionsForm::text(QWidget* on, std::string (S::*get)() const,
                                       bool (S::*set)(std::string_view)) {
    auto* memo = new QPlainTextEdit(QString::fromStdString((m_settings.*get)()), on);
    memo->setMaximumHeight(60);
    on->layout()->addWidget(memo);
    m_texts.push_back({memo, get, set});
    return memo;
}

TBulkActionsForm::TBulkActionsForm(int originalWidth, int originalHeight, bool afterRecording,
                                   TProgramSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_width(originalWidth), m_height(originalHeight) {
    setObjectName(QStringLiteral("BulkActionsForm"));
    setWindowTitle(tr("Personalize"));
    resize(497, 457);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    checkList = new QListWidget(this);
    checkList->setObjectName(QStringLiteral("CheckList"));
    checkList->setFixedWidth(150);
    // An entry's position in kRows becomes its row number, so the table has to keep the order of
    // the Row enum. Auto-Zoom, for example, is entry 11 and kAutoZoom is 11.
    for (const RowSetting& r : kRows) {
        auto* item = new QListWidgetItem(tr(r.caption), checkList);
        if (r.get) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState((settings.*r.get)() ? Qt::Checked : Qt::Unchecked);
        } else {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
    body->addWidget(checkList);
    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    lbInfo = new QLabel(this);
    lbInfo->setWordWrap(true);
    right->addWidget(lbInfo);
    pageControl = new QStackedWidget(this);
    right->addWidget(pageControl, 1);

    // Resize.
    QWidget* resizePage = page(pageControl, "TabSheetCharacter");
    lbMovieSize = new QPushButton(QStringLiteral("%1x%2").arg(m_width).arg(m_height), resizePage);
    lbMovieSize->setObjectName(QStringLiteral("lbMovieSize"));
    lbMovieSize->setFlat(true);
    resizePage->layout()->addWidget(lbMovieSize);
    cbSize = new QComboBox(resizePage);
    cbSize->setObjectName(QStringLiteral("cbSize"));
    resizePage->layout()->addWidget(cbSize);
    auto* sizes = new QHBoxLayout;
    // The loop goes over the addresses of the two members, so both boxes are created with the same
    // limits. A spin box clamps what setValue gives it, so size() cannot return a side outside
    // this range.
    for (QSpinBox** edit : {&edWidth, &edHeight}) {
        *edit = new QSpinBox(resizePage);
        (*edit)->setRange(kPersonalizeMinSide, kPersonalizeMaxSide);
        (*edit)->setToolTip(
            tr("Value must be between %1-%2").arg(kPersonalizeMinSide).arg(kPersonalizeMaxSide));
        sizes->addWidget(*edit);
    }
    edWidth->setObjectName(QStringLiteral("edWidth"));
    edHeight->setObjectName(QStringLiteral("edHeight"));
    static_cast<QVBoxLayout*>(resizePage->layout())->addLayout(sizes);
    auto* grid = new QGridLayout;
    anchors = new QButtonGroup(this);
    // The ids run clockwise from 1 at the top left to 8 at the left middle, with 0 in the centre.
    // They are also the button ids, so size() returns them directly as the anchor.
    const int layoutTags[3][3] = {{1, 2, 3}, {8, 0, 4}, {7, 6, 5}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            auto* b = new QPushButton(resizePage);
            b->setObjectName(QStringLiteral("btAnchor%1").arg(layoutTags[r][c]));
            b->setCheckable(true);
            b->setFixedSize(24, 24);
            anchors->addButton(b, layoutTags[r][c]);
            grid->addWidget(b, r, c);
        }
    // A button group is exclusive by default, so once the centre is checked one anchor stays
    // checked and checkedId() does not return -1.
    anchors->button(0)->setChecked(true);
    static_cast<QVBoxLayout*>(resizePage->layout())->addLayout(grid);
    flag(resizePage, "ckWallpaper", tr("Wallpaper"), &S::personalizeWallpaper,
         &S::setPersonalizeWallpaper);

    // Character: only the models the program has.
    QWidget* characterPage = page(pageControl, "TabSheet4");
    cbCharacterStyle = new QComboBox(characterPage);
    cbCharacterStyle->setObjectName(QStringLiteral("cbCharacterStyle"));
    for (const std::string& name : TK3DModelManager::registeredNames())
        cbCharacterStyle->addItem(QString::fromStdString(name));
    // The match ignores case. A stored name that is not among the registered models gives -1,
    // which leaves the box without a selection, and save then keeps the stored name.
    cbCharacterStyle->setCurrentIndex(cbCharacterStyle->findText(
        QString::fromStdString(settings.personalizeCharacterName()), Qt::MatchFixedString));
    characterPage->layout()->addWidget(cbCharacterStyle);
    characterPage->layout()->addWidget(new QLabel(tr("Initial Position"), characterPage));
    const char* positions[3] = {"Center", "Left", "Right"};
    for (int i = 0; i < 3; ++i) {
        m_positions[size_t(i)] = new QRadioButton(tr(positions[i]), characterPage);
        characterPage->layout()->addWidget(m_positions[size_t(i)]);
    }
    // The stored number is used as an array index, so it is forced into 0 to 2 first: 7 selects
    // Right and -1 selects Center.
    const int position = std::clamp(settings.personalizeCharacterPosition(), 0, 2);
    m_positions[size_t(position)]->setChecked(true);

    // Intro and end scenes.
    QWidget* intro = page(pageControl, "TabSheet2");
    flag(intro, "ckIntroNote", tr("Insert Note"), &S::personalizeIntroNote,
         &S::setPersonalizeIntroNote);
    text(intro, &S::personalizeIntroNoteText, &S::setPersonalizeIntroNoteText);
    flag(intro, "ckIntroNoteCTC", tr("Add 'Click to Continue' button"),
         &S::personalizeIntroNoteClickToContinue, &S::setPersonalizeIntroNoteClickToContinue);
    flag(intro, "ckIntroNoteTTS", tr("Text-To-Speech"), &S::personalizeIntroNoteSpeech,
         &S::setPersonalizeIntroNoteSpeech);
    // The character's options sit in a widget of their own, so that checkListChange can hide or
    // show them together without touching the note options above.
    pCharacterIntro = new QWidget(intro);
    // The layout has to exist before the flag and text calls below, which append to it.
    new QVBoxLayout(pCharacterIntro);
    flag(pCharacterIntro, "ckCharacterIntroWalk", tr("Walk"), &S::personalizeIntroWalk,
         &S::setPersonalizeIntroWalk);
    flag(pCharacterIntro, "ckCharacterIntroBow", tr("Bow"), &S::personalizeIntroBow,
         &S::setPersonalizeIntroBow);
    flag(pCharacterIntro, "ckCharacterIntroSpeak", tr("Speak"), &S::personalizeIntroSpeak,
         &S::setPersonalizeIntroSpeak);
    text(pCharacterIntro, &S::personalizeIntroSpeakText, &S::setPersonalizeIntroSpeakText);
    intro->layout()->addWidget(pCharacterIntro);
    QWidget* end = page(pageControl, "TabSheet5");
    flag(end, "ckEndText", tr("Insert Note"), &S::personalizeEndNote, &S::setPersonalizeEndNote);
    text(end, &S::personalizeEndNoteText, &S::setPersonalizeEndNoteText);
    flag(end, "ckEndTextTTS", tr("Text-To-Speech"), &S::personalizeEndNoteSpeech,
         &S::setPersonalizeEndNoteSpeech);
    pCharacterEnd = new QWidget(end);
    new QVBoxLayout(pCharacterEnd);
    flag(pCharacterEnd, "ckCharacterEndByeBye", tr("Bye Bye"), &S::personalizeEndByeBye,
         &S::setPersonalizeEndByeBye);
    flag(pCharacterEnd, "ckCharacterEndSpeak", tr("Speak"), &S::personalizeEndSpeak,
         &S::setPersonalizeEndSpeak);
    flag(pCharacterEnd, "ckCharacterEndWalk", tr("Walk"), &S::personalizeEndWalk,
         &S::setPersonalizeEndWalk);
    text(pCharacterEnd, &S::personalizeEndSpeakText, &S::setPersonalizeEndSpeakText);
    end->layout()->addWidget(pCharacterEnd);

    // Cursors and controls.
    QWidget* cursors = page(pageControl, "TabSheet3");
    flag(cursors, "ckCursorsDouble", tr("Double-Size"), &S::personalizeCursorsDouble,
         &S::setPersonalizeCursorsDouble);
    flag(cursors, "ckCursorsHand", tr("Hand Pointer"), &S::personalizeCursorsHand,
         &S::setPersonalizeCursorsHand);
    flag(cursors, "ckCursorsHighlight", tr("Highlight"), &S::personalizeCursorsHighlight,
         &S::setPersonalizeCursorsHighlight);
    flag(cursors, "ckCursorsLinear", tr("Linear path"), &S::personalizeCursorsLinear,
         &S::setPersonalizeCursorsLinear);
    flag(cursors, "ckCursorsMute", tr("Mute click effect"), &S::personalizeCursorsMute,
         &S::setPersonalizeCursorsMute);
    QWidget* controls = page(pageControl, "TabSheet8");
    flag(controls, "ckAddPreloader", tr("Add Preloader"), &S::personalizePreloader,
         &S::setPersonalizePreloader);
    flag(controls, "ckAddPlayBtn", tr("Add Play Button"), &S::personalizePlayButton,
         &S::setPersonalizePlayButton);
    flag(controls, "ckAddPlayerbar", tr("Add Player bar"), &S::personalizePlayerBar,
         &S::setPersonalizePlayerBar);
    flag(controls, "ckAddReplayBtn", tr("Add Replay button"), &S::personalizeReplayButton,
         &S::setPersonalizeReplayButton);
    // The generators' own settings, on the page of the chosen generator.
    QWidget* autoPage = page(pageControl, "TabSheetAuto");
    autoFrame = new TAutoFrame(settings, ucommon().textTemplatesFolder, autoPage);
    autoPage->layout()->addWidget(autoFrame);

    // The stretch goes in last so that the spare height collects below the controls. The cast
    // holds because page() gives its widgets a QVBoxLayout.
    for (QWidget* p : {resizePage, characterPage, intro, end, cursors, controls, autoPage})
        static_cast<QVBoxLayout*>(p->layout())->addStretch();

    auto* bottom = new QHBoxLayout;
    ckDontAskAgain = new QCheckBox(tr("Don't show again"), this);
    ckDontAskAgain->setObjectName(QStringLiteral("ckDontAskAgain"));
    // Visibility also decides whether the choice is stored: saveDontAsk skips the box when it was
    // hidden here.
    ckDontAskAgain->setVisible(afterRecording);
    // The setting says to show the dialog and the box says not to, so the value is inverted here
    // and again in saveDontAsk.
    ckDontAskAgain->setChecked(!settings.showPersonalizeAfterRecording());
    bottom->addWidget(ckDontAskAgain);
    bottom->addStretch();
    btExport = new QPushButton(tr("Export"), this);
    btExport->setObjectName(QStringLiteral("btExport"));
    btExport->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btExport);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // accept and reject end exec() with the result that executePersonalize tests; neither button
    // writes a setting itself.
    connect(btExport, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before the signals are connected and while m_loading is still true, so the proposed
    // size is not overwritten by cbSizeChange.
    fillSizeList();
    connect(cbSize, &QComboBox::currentIndexChanged, this, &TBulkActionsForm::cbSizeChange);
    connect(lbMovieSize, &QPushButton::clicked, this, &TBulkActionsForm::lbMovieSizeClick);
    connect(checkList, &QListWidget::currentRowChanged, this, &TBulkActionsForm::checkListClick);
    connect(checkList, &QListWidget::itemChanged, this, &TBulkActionsForm::checkListChange);
    checkList->setCurrentRow(kResize);
    // Called directly as well, so the page and the info label are right whether or not
    // setCurrentRow reported a change.
    checkListClick(kResize);
    // Brings the Auto-Animate row and the character options in line with the loaded tick, as no
    // itemChanged has reached the slot for it yet.
    checkListChange();
    // From here on, a change in the size box comes from the user or from lbMovieSizeClick and is
    // acted on.
    m_loading = false;
}

// Refills the size box from the recording's dimensions and selects the proposed size. Used by the
// constructor and again by lbMovieSizeClick.
void TBulkActionsForm::fillSizeList() {
    // The earlier value is restored at the end instead of false, because the constructor calls
    // this while it is still loading and must stay so.
    const bool was = m_loading;
    m_loading = true;
    int w, h;
    proposePersonalizeSize(m_width, m_height, w, h);
    m_sizes = personalizeSizeList(m_width, m_height);
    // Clearing and refilling a combo box changes its current index and emits signals on the way.
    // With m_loading set, cbSizeChange ignores them and the edits keep their values.
    cbSize->clear();
    for (const TSizeChoice& c : m_sizes)
        cbSize->addItem(QString::fromStdString(c.caption));
    const int index = personalizeSizeIndex(m_sizes, w, h);
    cbSize->setCurrentIndex(index);
    edWidth->setValue(w);
    edHeight->setValue(h);
    // The last entry stands for a custom size, and only that one lets the width and height be
    // typed. With six entries, index 5 enables the edits and 0 to 4 lock them.
    const bool custom = index == int(m_sizes.size()) - 1;
    edWidth->setEnabled(custom);
    edHeight->setEnabled(custom);
    m_loading = was;
}

void TBulkActionsForm::cbSizeChange(int index) {
    // A combo box reports -1 when it has no current entry, so the index is checked against the
    // list before it is used.
    if (m_loading || index < 0 || index >= int(m_sizes.size()))
        return;
    const bool custom = index == int(m_sizes.size()) - 1;
    // A custom size starts from the recording's own dimensions; a listed one copies its dimensions
    // into the edits. Either way the edits hold the result, and size() reads nothing else for the
    // width and height.
    if (custom) {
        edWidth->setValue(m_width);
        edHeight->setValue(m_height);
    } else {
        edWidth->setValue(m_sizes[size_t(index)].width);
        edHeight->setValue(m_sizes[size_t(index)].height);
    }
    edWidth->setEnabled(custom);
    edHeight->setEnabled(custom);
}

// Returns to the recorded size. The refill first selects the proposed size, which may differ from
// the original, so the edits and the index are then set again.
void TBulkActionsForm::lbMovieSizeClick() {
    fillSizeList();
    edWidth->setValue(m_width);
    edHeight->setValue(m_height);
    // m_loading is false again here, so a changed index runs cbSizeChange, which also enables or
    // locks the edits to suit the entry.
    cbSize->setCurrentIndex(personalizeSizeIndex(m_sizes, m_width, m_height));
}

// Looks only at the tick, not at whether the row is enabled. A row that does not exist counts as
// unchecked.
bool TBulkActionsForm::rowChecked(int row) const {
    const QListWidgetItem* item = checkList->item(row);
    return item && item->checkState() == Qt::Checked;
}

// Shows the page that belongs to a row, or an explanatory text in place of the pages for the two
// heading rows.
void TBulkActionsForm::checkListClick(int row) {
    if (row == kMovie || row == kAuto) {
        lbInfo->setText(
            row == kMovie ? tr("Personalize your movie.\n\nAll of the following options can "
                               "also be selected during the editing phase.")
                          : tr("Auto functions reduce the time spent editing by automatically "
                               "adding balloons, text and the zoom-n-pan feature to your movie."));
        lbInfo->show();
        pageControl->hide();
        return;
    }
    lbInfo->hide();
    pageControl->show();
    // Rows 1 to 6 map to pages 0 to 5 because the first heading has no page, so Controls, row 6,
    // shows page 5. The rows after the second heading share page 6.
    pageControl->setCurrentIndex(row < kAuto ? row - 1 : 6);
    // The shared page then switches to the chosen generator, counted from kAutoText: Auto-Rotate,
    // row 12, asks for page 12 - 8 = 4.
    if (row > kAuto)
        autoFrame->showPage(row - kAutoText);
}

// Runs on a change to any row, including the flag change it makes itself. That nested call finds
// the flags already as wanted and stops there, so the comparison below is what ends the recursion.
void TBulkActionsForm::checkListChange() {
    // Auto-Animate directs the character, so it needs one.
    const bool character = rowChecked(kCharacter);
    if (QListWidgetItem* animate = checkList->item(kAutoAnimate)) {
        // Only the enabled bit is altered. The row keeps its tick while greyed out, so ticking the
        // character again brings the earlier choice back, and save stores the tick in either
        // state.
        const Qt::ItemFlags f = animate->flags();
        const Qt::ItemFlags want = character ? f | Qt::ItemIsEnabled : f & ~Qt::ItemIsEnabled;
        // Changing the flags tells itemChanged again.
        if (want != f)
            animate->setFlags(want);
    }
    pCharacterIntro->setVisible(character);
    pCharacterEnd->setVisible(character);
}

TPersonalizeSize TBulkActionsForm::size() const {
    return {edWidth->value(), edHeight->value(), anchors->checkedId()};
}

// Writes the choices back: the generator frame stores its own, then come the rows, the recorded
// check boxes and memos, and the two character choices that have no table entry.
void TBulkActionsForm::save(TTextTemplate* templates) {
    autoFrame->saveSettings(templates);
    // Headings have no setter and are skipped, which keeps the loop index equal to the list row.
    for (int row = 0; row < int(std::size(kRows)); ++row)
        if (kRows[row].set)
            (m_settings.*kRows[row].set)(rowChecked(row));
    for (const Flag& f : m_flags)
        (m_settings.*f.set)(f.box->isChecked());
    for (const Text& t : m_texts)
        (m_settings.*t.set)(t.memo->toPlainText().toStdString());
    // With no model selected the stored name is left alone, so a name that is not registered here
    // survives.
    if (cbCharacterStyle->currentIndex() >= 0)
        m_settings.setPersonalizeCharacterName(cbCharacterStyle->currentText().toStdString());
    // The radio buttons share a parent and so exclude one another; at most one position is
    // written.
    for (int i = 0; i < 3; ++i)
        if (m_positions[size_t(i)]->isChecked())
            m_settings.setPersonalizeCharacterPosition(i);
}

void TBulkActionsForm::saveDontAsk() {
    // isHidden() tells whether the box itself was hidden. isVisible() would not do, because this
    // runs after the dialog has closed, when its children are no longer visible.
    if (!ckDontAskAgain->isHidden())
        m_settings.setShowPersonalizeAfterRecording(!ckDontAskAgain->isChecked());
}

bool executePersonalize(int originalWidth, int originalHeight, bool afterRecording,
                        TPersonalizeSize& size, QWidget* parent, TTextTemplate* templates) {
    TBulkActionsForm form(originalWidth, originalHeight, afterRecording, programSettings(), parent);
    const bool ok = form.exec() == QDialog::Accepted;
    // Stands ahead of the test so that it runs for both results. On Cancel the caller's size is
    // left unchanged.
    form.saveDontAsk();
    if (ok) {
        form.save(templates);
        size = form.size();
    }
    return ok;
}

} // namespace sc
