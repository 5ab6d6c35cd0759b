// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preferences_form.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/help_pages.h"
#include "common/ui/colour_button.h"
#include "common/ui/dialog_style.h"
#include "editor/spell_checker.h"
#include "recording/speech_engine.h"
#include "shell/dictionary.h"
#include "shell/small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sc {

namespace {

// The page shown first is the one used last in this run.
int& lastPage() {
    // The number lives as long as the program and is handed out by reference, so the dialog's page
    // handler writes straight into it. It is not part of the settings: a new run starts at page 0
    // again.
    static int page = 0;
    return page;
}

// A combo box of numbers that also takes up to two typed digits.
QComboBox* numberBox(const std::vector<int>& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    for (const int n : items)
        box->addItem(QString::number(n));
    // The pattern also accepts an empty box, so the old number can be cleared before a new one is
    // typed. store() therefore has to cope with text that holds no number.
    box->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), box));
    return box;
}

// Selects the entry when the value is in the list, else puts the number into the edit field
// without adding it to the list. With the grid sizes, 12 selects the entry "12", while 13 appears
// as if it had been typed.
void showNumber(QComboBox* box, int value) {
    const int index = box->findText(QString::number(value));
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(QString::number(value));
}

// Reads the text and not the selected index, since a typed number need not be in the list. When
// the text is no number, as in an emptied box, it returns false and leaves `value` as the caller
// set it, so a caller can put its fallback there beforehand.
bool parseNumber(const QComboBox* box, int& value) {
    bool ok = false;
    const int n = box->currentText().trimmed().toInt(&ok);
    if (ok)
        value = n;
    return ok;
}

// Goes by the system's locale, not by the language the program shows. generalPage() uses it to
// disable the check box of the in-place editor.
bool cjkSystem() {
    const QLocale::Language l = QLocale::system().language();
    return l == QLocale::Chinese || l == QLocale::Japanese || l == QLocale::Korean;
}

// One check box of the confirmation page. The texts are plain literals and go through tr() when
// the page is built, so the table itself holds no translated text.
struct Question {
    const char* group;
    DontAsk question;
    const char* caption;
};

// The order here is the order on the page. questionsPage() opens a new group box whenever the
// group differs from that of the entry before, so entries of one group must stand together: a
// "Scene" entry put after "Objects" would start a second "Scene" box.
const Question kQuestions[] = {
    {"Movie", DontAsk::RemoveBackgroundAudio, "Remove background audio"},
    {"Movie", DontAsk::PreviewDuringAudioRecording,
     "Preview movie during background audio recording"},
    {"Movie", DontAsk::LargeSwfMovie,
     "Alert when previewing or exporting too large a movie in swf format"},
    {"Movie", DontAsk::CharacterPreview,
     "Alert when previewing a scene or a movie containing a character"},
    {"Scene", DontAsk::RemoveKeystroke, "Remove keystroke"},
    {"Scene", DontAsk::ReplaceBackground, "Replace or remove background image"},
    {"Scene", DontAsk::RemoveAudio, "Remove audio"},
    {"Scene", DontAsk::DeleteScene, "Delete scene"},
    {"Scene", DontAsk::MergeScenes, "Merge scenes"},
    {"Scene", DontAsk::SplitScene, "Split scene"},
    {"Scene", DontAsk::EraseSelection, "Erase selection"},
    {"Scene", DontAsk::DeleteSelection, "Delete selection"},
    {"Scene", DontAsk::ResetTimeline, "Reset Timeline"},
    {"Scene", DontAsk::EqualizeScenes, "Equalize scenes"},
    {"Objects", DontAsk::ReplaceImage, "Replace image (image object)"},
    {"Objects", DontAsk::DeleteObject, "Delete object"},
};

// Fills a style box: each name shown through the dictionary, the stored
// name selected (none when it is not listed).
void fillStyleCombo(const QStringList& names, QComboBox* box, const std::string& current) {
    // The shown text comes from the dictionary, so the plain name goes along as item data. The
    // search below and store() use that data, which keeps the stored style independent of the
    // wording on screen.
    for (const QString& name : names)
        box->addItem(programDictionary().translate(name), name);
    // A combo box selects its first item by itself when it is filled. Without this reset an
    // unlisted style would look as if the first one had been chosen, and store() would write that
    // one. The search ignores case because fillStyleList() raises first letters: a stored "cloud"
    // still finds "Cloud".
    box->setCurrentIndex(-1);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toString().compare(QString::fromStdString(current),
                                                Qt::CaseInsensitive) == 0)
            box->setCurrentIndex(i);
}

} // namespace

// Keeps the order in which listFolderNames() delivers the folders. "glyphs" is skipped in any mix
// of upper and lower case, "cloud" becomes "Cloud", and a one-letter name stays as it is. "Custom"
// is appended after the loop, so it stands last whatever the other names are.
QStringList fillStyleList(const std::string& folder, bool withCustom) {
    QStringList out;
    for (const std::string& name : listFolderNames(folder, FolderListMode::Folders, false)) {
        QString n = QString::fromStdString(name);
        if (n.compare(QLatin1String("glyphs"), Qt::CaseInsensitive) == 0)
            continue;
        if (n.size() > 1)
            n[0] = n[0].toUpper();
        out << n;
    }
    if (withCustom)
        out << QStringLiteral("Custom");
    return out;
}

// The settings are held by reference and must outlive the dialog. The voice and language names are
// moved into members before the body runs, because generalPage() and speechPage() read them while
// they build their controls. The pages come up with the stored values already filled in.
TConfigForm::TConfigForm(TProgramSettings& settings, std::vector<std::string> voices,
                         std::vector<std::string> languages, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_voiceNames(std::move(voices)),
      m_languageNames(std::move(languages)) {
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(tr("Preferences"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_pageList = new QListWidget(this);
    m_pageList->setObjectName(QStringLiteral("ListBox"));
    // These names must stand in the same order as the addWidget() calls below, because the row
    // number is used directly as the page index: row 2 has to be the speech page.
    m_pageList->addItems({tr("General"), tr("Auto-Calculate"), tr("Text-To-Speech"),
                          tr("Confirmation Messages"), tr("Defaults")});
    m_pageList->setFixedWidth(160);
    row->addWidget(m_pageList);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->addWidget(generalPage());
    m_pages->addWidget(autoCalculatePage());
    m_pages->addWidget(speechPage());
    m_pages->addWidget(questionsPage());
    m_pages->addWidget(defaultsPage());
    row->addWidget(m_pages, 1);
    column->addLayout(row, 1);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), this);
    help->setObjectName(QStringLiteral("btHelp"));
    connect(help, &QPushButton::clicked, this, [] { openHelpPage(helpPage("preferences")); });
    buttons->addWidget(help);
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("Ok"), this);
    m_ok->setObjectName(QStringLiteral("btOk"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Storing comes before accept(), so the settings are up to date by the time exec() returns in
    // execute(). Cancel goes to reject() and never passes through store().
    connect(m_ok, &QPushButton::clicked, this, [this] {
        store();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Row -1 means that no row is current; it is ignored so that the visible page and the
    // remembered number stay as they were.
    connect(m_pageList, &QListWidget::currentRowChanged, this, [this](int page) {
        if (page < 0)
            return;
        m_pages->setCurrentIndex(page);
        lastPage() = page;
    });
    // Has to follow the connection above: selecting the row is what makes the signal turn the
    // stack to the same page.
    selectPage(lastPage());
}

// Numbers out of range go to the nearest page: with the five pages here, 9 selects page 4 and -1
// selects page 0. Just the list is moved; its signal then moves the stack and updates lastPage().
void TConfigForm::selectPage(int page) {
    m_pageList->setCurrentRow(std::clamp(page, 0, m_pages->count() - 1));
}

int TConfigForm::currentPage() const {
    return m_pages->currentIndex();
}

// Like the other page builders, this makes the page without a parent; the stacked widget becomes
// its owner when the constructor adds it. The controls are kept in members so that store() can
// read them later.
QWidget* TConfigForm::generalPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    m_checkForUpdate = new QCheckBox(tr("Check for update at start-up"), page);
    m_checkForUpdate->setObjectName(QStringLiteral("cbCheckForUpdate"));
    m_checkForUpdate->setChecked(m_settings.checkForUpdate());
    // Updates come with the system's packages; the program asks nobody.
    m_checkForUpdate->setEnabled(false);
    m_checkForUpdate->setToolTip(tr("This version does not look for updates on the internet"));
    column->addWidget(m_checkForUpdate);
    m_personalize = new QCheckBox(tr("Show the 'personalize' wizard upon capture"), page);
    m_personalize->setObjectName(QStringLiteral("ckBulkActions"));
    m_personalize->setChecked(m_settings.showPersonalizeAfterRecording());
    column->addWidget(m_personalize);

    auto* grid = new QGroupBox(tr("Grid"), page);
    auto* gridRow = new QHBoxLayout(grid);
    m_gridVisible = new QCheckBox(tr("Visible"), grid);
    m_gridVisible->setObjectName(QStringLiteral("ckGridDisplay"));
    m_gridVisible->setChecked(m_settings.gridVisible());
    gridRow->addWidget(m_gridVisible);
    m_gridSize = numberBox({8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24}, grid);
    m_gridSize->setObjectName(QStringLiteral("cbGridSize"));
    showNumber(m_gridSize, m_settings.gridSize());
    gridRow->addWidget(m_gridSize);
    m_gridSnap = new QCheckBox(tr("Snap to grid"), grid);
    m_gridSnap->setObjectName(QStringLiteral("ckGridSnap"));
    m_gridSnap->setChecked(m_settings.snapToGrid());
    gridRow->addWidget(m_gridSnap);
    m_gridColour = new TColorBtn(grid);
    m_gridColour->setObjectName(QStringLiteral("btGridColor"));
    m_gridColour->setToolTip(tr("Color"));
    m_gridColour->setSelectedColor(TColor(m_settings.gridColour()));
    gridRow->addWidget(m_gridColour);
    column->addWidget(grid);

    m_pin = new QCheckBox(tr("Pin"), page);
    m_pin->setObjectName(QStringLiteral("ckPROGRESS_PIN"));
    m_pin->setChecked(m_settings.progressPinned());
    auto* progress = new QGroupBox(tr("Progress window"), page);
    (new QVBoxLayout(progress))->addWidget(m_pin);
    column->addWidget(progress);

    auto* editor = new QGroupBox(tr("Text editor"), page);
    auto* editorColumn = new QFormLayout(editor);
    m_inPlaceEditor = new QCheckBox(tr("Use in-place text editor"), editor);
    m_inPlaceEditor->setObjectName(QStringLiteral("ckInPlaceTextEditor"));
    m_inPlaceEditor->setChecked(m_settings.inPlaceTextEditor());
    // This changes the enabled state alone. The box keeps the stored value, so store() writes the
    // same value back on a system where the user cannot change it.
    m_inPlaceEditor->setEnabled(!cjkSystem());
    editorColumn->addRow(m_inPlaceEditor);
    m_language = new QComboBox(editor);
    m_language->setObjectName(QStringLiteral("cbSpellingLanguage"));
    const std::string chosen = TKSpellChecker::language();
    // The label is for reading, while the raw name is kept as item data for store() to hand to the
    // spell checker. "en_US" is shown as language and territory, "English (United States)". A name
    // that QLocale does not understand yields the C locale and is shown unchanged.
    for (const std::string& name : m_languageNames) {
        const QLocale locale(QString::fromStdString(name));
        const QString label =
            locale.language() == QLocale::C
                ? QString::fromStdString(name)
                : QStringLiteral("%1 (%2)").arg(QLocale::languageToString(locale.language()),
                                                QLocale::territoryToString(locale.territory()));
        m_language->addItem(label, QString::fromStdString(name));
        if (name == chosen)
            m_language->setCurrentIndex(m_language->count() - 1);
    }
    // Without a dictionary the box is empty and its index is -1, which makes store() leave the
    // spelling language alone.
    m_language->setEnabled(m_language->count() > 0);
    if (m_language->count() == 0)
        m_language->setToolTip(tr("No spelling dictionary is installed (hunspell-en-us)"));
    editorColumn->addRow(tr("Spelling language"), m_language);
    column->addWidget(editor);
    column->addStretch(1);
    return page;
}

QWidget* TConfigForm::autoCalculatePage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    m_autoSize = new QCheckBox(tr("Enable Auto-Calculate Size"), page);
    m_autoSize->setObjectName(QStringLiteral("ckAutoCalculateSize"));
    m_autoSize->setChecked(m_settings.autoTextSize());
    column->addWidget(m_autoSize);
    m_autoTime = new QCheckBox(tr("Enable Auto-Calculate Time"), page);
    m_autoTime->setObjectName(QStringLiteral("ckAutoCalculateTime"));
    m_autoTime->setChecked(m_settings.autoTextTime());
    column->addWidget(m_autoTime);
    m_autoTimePanel = new QGroupBox(tr("Reader profile"), page);
    m_autoTimePanel->setObjectName(QStringLiteral("pAutoCalculateTime"));
    auto* readers = new QVBoxLayout(m_autoTimePanel);
    const std::pair<const char*, int> profiles[] = {{"Insufficient", 100},
                                                    {"Average reader", 200},
                                                    {"Good reader", 300},
                                                    {"Excellent, accomplished reader", 700}};
    for (const auto& [caption, speed] : profiles) {
        auto* b = new QRadioButton(tr(caption), m_autoTimePanel);
        // The speed travels with the button as a property, so setReadingSpeed() can find the
        // matching button without a second table.
        b->setProperty("wordsPerMinute", speed);
        // A lambda cannot capture a structured binding before C++20, hence the plain copy. The
        // signal used is clicked, which setChecked() does not emit, so setReadingSpeed() does not
        // call itself through this connection.
        const int wpm = speed;
        connect(b, &QRadioButton::clicked, this, [this, wpm] { setReadingSpeed(wpm); });
        readers->addWidget(b);
        m_readers.push_back(b);
    }
    m_wpm = new QLabel(m_autoTimePanel);
    m_wpm->setObjectName(QStringLiteral("lbWPM"));
    readers->addWidget(m_wpm);
    column->addWidget(m_autoTimePanel);
    column->addStretch(1);
    // toggled reports changes and not the initial state, so the panel's first visibility has to be
    // set by hand.
    m_autoTimePanel->setVisible(m_autoTime->isChecked());
    connect(m_autoTime, &QCheckBox::toggled, m_autoTimePanel, &QWidget::setVisible);
    // Stands last because it works on the radio buttons and the label created above.
    setReadingSpeed(m_settings.readerWordsPerMinute());
    return page;
}

// m_wordsPerMinute is the value that store() writes; the buttons and the label merely show it. A
// stored 250 matches none of the profiles, so every button is off, the label reads 250, and 250 is
// stored again unless the user picks a profile.
void TConfigForm::setReadingSpeed(int wordsPerMinute) {
    m_wordsPerMinute = wordsPerMinute;
    for (QRadioButton* b : m_readers) {
        // An auto-exclusive button that is checked refuses setChecked(false). Lifting the
        // exclusivity for the moment of the change lets the old choice go out even when no button
        // matches the new speed.
        b->setAutoExclusive(false);
        b->setChecked(b->property("wordsPerMinute").toInt() == wordsPerMinute);
        b->setAutoExclusive(true);
    }
    m_wpm->setText(tr("%1 words per minute").arg(wordsPerMinute));
}

QWidget* TConfigForm::speechPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_voices = new QComboBox(page);
    m_voices->setObjectName(QStringLiteral("cbTTSVoices"));
    for (const std::string& v : m_voiceNames)
        m_voices->addItem(QString::fromStdString(v));
    const int stored = m_voices->findText(QString::fromStdString(m_settings.ttsVoice()));
    // A stored voice that is not installed falls back to the first one in the list; an empty list
    // gives -1, no selection.
    m_voices->setCurrentIndex(stored >= 0 ? stored : (m_voices->count() > 0 ? 0 : -1));
    form->addRow(tr("Voice"), m_voices);
    auto* volumeRow = new QHBoxLayout;
    m_volume = new QSlider(Qt::Horizontal, page);
    m_volume->setObjectName(QStringLiteral("tkbTTSVolume"));
    m_volume->setRange(0, 100);
    // The value is limited to the slider's range before the label is created from it, so both
    // start with the same number. The connection below keeps them equal afterwards.
    m_volume->setValue(std::clamp(int(m_settings.ttsVolume()), 0, 100));
    m_volumeLabel = new QLabel(QString::number(m_volume->value()), page);
    m_volumeLabel->setObjectName(QStringLiteral("lbTTSVolume"));
    connect(m_volume, &QSlider::valueChanged, m_volumeLabel,
            [this](int v) { m_volumeLabel->setText(QString::number(v)); });
    volumeRow->addWidget(m_volume, 1);
    volumeRow->addWidget(m_volumeLabel);
    form->addRow(tr("Volume"), volumeRow);
    // store() tests the same condition: without voices it leaves the stored voice and volume
    // untouched, so they survive on a system where speech is not installed.
    const bool any = !m_voiceNames.empty();
    for (QWidget* w : {static_cast<QWidget*>(m_voices), static_cast<QWidget*>(m_volume),
                       static_cast<QWidget*>(m_volumeLabel)})
        w->setEnabled(any);
    return page;
}

QWidget* TConfigForm::questionsPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QGroupBox* group = nullptr;
    QVBoxLayout* groupColumn = nullptr;
    for (const Question& q : kQuestions) {
        if (!group || group->title() != tr(q.group)) {
            group = new QGroupBox(tr(q.group), page);
            groupColumn = new QVBoxLayout(group);
            column->addWidget(group);
        }
        auto* box = new QCheckBox(tr(q.caption), group);
        // The box means the reverse of the setting: checked is "ask me", while the setting says
        // "don't ask". store() negates it again on the way back.
        box->setChecked(!m_settings.dontAsk(q.question));
        groupColumn->addWidget(box);
        m_questions.emplace_back(box, q.question);
    }
    column->addStretch(1);
    return page;
}

QWidget* TConfigForm::defaultsPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    auto* fontRow = new QHBoxLayout;
    m_fontName = new QComboBox(page);
    m_fontName->setObjectName(QStringLiteral("cbDefaultFontName"));
    m_fontName->addItems(QFontDatabase::families());
    const int font = m_fontName->findText(QString::fromStdString(m_settings.defaultFontName()));
    if (font >= 0)
        m_fontName->setCurrentIndex(font);
    fontRow->addWidget(m_fontName, 1);
    m_fontSize = numberBox({8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 42, 78}, page);
    m_fontSize->setObjectName(QStringLiteral("cbDefaultFontSize"));
    showNumber(m_fontSize, m_settings.defaultFontSize());
    fontRow->addWidget(m_fontSize);
    m_fontColour = new TColorBtn(page);
    m_fontColour->setObjectName(QStringLiteral("btDefaultFontColor"));
    m_fontColour->setSelectedColor(TColor(m_settings.defaultFontColour()));
    fontRow->addWidget(m_fontColour);
    form->addRow(tr("Font"), fontRow);

    m_sceneTime = new QComboBox(page);
    m_sceneTime->setObjectName(QStringLiteral("cbFrameTime"));
    // The seconds are kept as item data because the text is translated and carries a unit; store()
    // reads the data.
    for (int s = 1; s <= 20; ++s)
        m_sceneTime->addItem(tr("%1 s").arg(s), s);
    // The entry for n seconds sits at index n - 1. A stored 5 selects index 4, a 0 is shown as 1 s
    // and a 30 as 20 s. The object time below works alike with a limit of 10.
    m_sceneTime->setCurrentIndex(std::clamp(int(m_settings.defaultSceneDuration()), 1, 20) - 1);
    form->addRow(tr("Scene"), m_sceneTime);
    m_objectTime = new QComboBox(page);
    m_objectTime->setObjectName(QStringLiteral("cbObjectTime"));
    for (int s = 1; s <= 10; ++s)
        m_objectTime->addItem(tr("%1 s").arg(s), s);
    m_objectTime->setCurrentIndex(std::clamp(int(m_settings.defaultObjectDuration()), 1, 10) - 1);
    form->addRow(tr("Object"), m_objectTime);

    const UCommon& c = ucommon();
    // This array, `current` and `captions` run in parallel: the same index means the same kind in
    // all three. The order balloon, note, edit box, button also becomes the order of m_styles,
    // which store() and styleBox() address by number, so a change here must be made there too.
    const std::pair<const char*, QStringList> kinds[] = {
        {"cbStyleBalloon", fillStyleList(c.balloonsFolder, true)},
        {"cbStyleNote", fillStyleList(c.notesFolder + "Normal/", false)},
        {"cbStyleEdit", fillStyleList(c.editsFolder, false)},
        {"cbStyleButton", fillStyleList(c.buttonsFolder, false)},
    };
    const std::string current[] = {m_settings.balloonStyle(), m_settings.noteStyle(1),
                                   m_settings.editBoxStyle(), m_settings.buttonStyle()};
    const QString captions[] = {tr("Balloon"), tr("Note"), tr("Edit box"), tr("Button")};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QComboBox(page);
        box->setObjectName(QString::fromLatin1(kinds[i].first));
        fillStyleCombo(kinds[i].second, box, current[i]);
        form->addRow(captions[i], box);
        m_styles.push_back(box);
    }
    m_rememberStyle = new QCheckBox(tr("Remember last selected style"), page);
    m_rememberStyle->setObjectName(QStringLiteral("ckLastSelectedStyle"));
    m_rememberStyle->setChecked(m_settings.rememberLastStyle());
    form->addRow(m_rememberStyle);
    return page;
}

// Copies the controls into the settings without closing the dialog, so it can also be called on
// its own and more than once.
void TConfigForm::store() {
    TProgramSettings& s = m_settings;
    if (!m_voiceNames.empty()) {
        if (m_voices->currentIndex() >= 0)
            (void)s.setTtsVoice(m_voices->currentText().toStdString());
        s.setTtsVolume(m_volume->value());
    }
    s.setGridVisible(m_gridVisible->isChecked());
    s.setSnapToGrid(m_gridSnap->isChecked());
    s.setGridColour(m_gridColour->selectedColor().value());
    // Text without a number leaves the stored grid size as it is. Sizes below 3 are raised to 3,
    // so a typed "1" is stored as 3.
    if (int size = 0; parseNumber(m_gridSize, size))
        s.setGridSize(std::max(size, 3));
    s.setProgressPinned(m_pin->isChecked());
    s.setInPlaceTextEditor(m_inPlaceEditor->isChecked());
    (void)s.setDefaultFontName(m_fontName->currentText().toStdString());
    // Unlike the grid size, an unreadable font size does not keep the stored value: it becomes 10.
    int fontSize = 10;
    if (!parseNumber(m_fontSize, fontSize))
        fontSize = 10;
    s.setDefaultFontSize(fontSize);
    s.setDefaultFontColour(m_fontColour->selectedColor().value());
    // With no style selected, which fillStyleCombo() leaves for a stored name that is not listed,
    // the stored name is written back. Pressing Ok therefore does not replace a style whose folder
    // is missing.
    auto styleName = [this](int i, const std::string& stored) {
        return m_styles[size_t(i)]->currentIndex() >= 0
                   ? m_styles[size_t(i)]->currentData().toString().toStdString()
                   : stored;
    };
    (void)s.setBalloonStyle(styleName(0, s.balloonStyle()));
    (void)s.setNoteStyle(1, styleName(1, s.noteStyle(1)));
    (void)s.setEditBoxStyle(styleName(2, s.editBoxStyle()));
    (void)s.setButtonStyle(styleName(3, s.buttonStyle()));
    s.setRememberLastStyle(m_rememberStyle->isChecked());
    s.setAutoTextSize(m_autoSize->isChecked());
    s.setAutoTextTime(m_autoTime->isChecked());
    s.setReaderWordsPerMinute(m_wordsPerMinute);
    // The lists end at 20 and 10 seconds, so both values fit into eight bits.
    s.setDefaultSceneDuration(uint8_t(m_sceneTime->currentData().toInt()));
    s.setDefaultObjectDuration(uint8_t(m_objectTime->currentData().toInt()));
    s.setShowPersonalizeAfterRecording(m_personalize->isChecked());
    for (const auto& [box, question] : m_questions)
        s.setDontAsk(question, !box->isChecked());
    // An index of -1 means that no dictionary is listed. The spell checker is called just for a
    // language that differs from the one in use, so an Ok without a change there does not set it
    // again.
    if (m_language->currentIndex() >= 0) {
        const std::string language = m_language->currentData().toString().toStdString();
        if (language != TKSpellChecker::language())
            (void)TKSpellChecker::setLanguage(language);
    }
}

// The voices and dictionaries are looked up anew for each call, so the lists match what is
// installed at that moment. The form lives on the stack and exec() blocks until it is closed.
bool TConfigForm::execute(QWidget* parent) {
    TConfigForm form(programSettings(), listTTSVoices(),
                     TKSpellChecker::installedLanguages(TKSpellChecker::dictionaryFolder()),
                     parent);
    styleDialogForm(&form, false);
    return form.exec() == QDialog::Accepted;
}

} // namespace sc
