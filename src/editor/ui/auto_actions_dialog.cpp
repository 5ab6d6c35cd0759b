// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/auto_actions_dialog.h"

#include "common/help_pages.h"
#include "common/program_settings.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace sc {

namespace {

using S = TProgramSettings;

// Longest stored memo text, in characters.
constexpr size_t kMemoMax = 255;
// Where the Reset buttons put a gauge, within the 10..100 range of both sliders.
constexpr int kGaugeReset = 50;
// Reading speeds of the reader buttons, in words per minute.
constexpr int kReaderSpeeds[4] = {100, 200, 300, 700};

// Like the helpers below, appends the control to the layout of the widget it is given, so that
// widget must already have a layout. The widget becomes the Qt parent and owns the control.
QSlider* slider(QWidget* on, const char* name, int min, int max) {
    auto* s = new QSlider(Qt::Horizontal, on);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    on->layout()->addWidget(s);
    return s;
}

QCheckBox* check(QWidget* on, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, on);
    box->setObjectName(QLatin1String(name));
    on->layout()->addWidget(box);
    return box;
}

// Radio buttons with the same parent exclude one another by default. A page with two separate
// choices therefore needs button groups, as Auto-Text has.
QRadioButton* radio(QWidget* on, const char* name, const QString& caption) {
    auto* b = new QRadioButton(caption, on);
    b->setObjectName(QLatin1String(name));
    on->layout()->addWidget(b);
    return b;
}

QLabel* label(QWidget* on, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, on);
    // Fixed captions pass null and stay without an object name.
    if (name)
        l->setObjectName(QLatin1String(name));
    on->layout()->addWidget(l);
    return l;
}

QPlainTextEdit* memo(QWidget* on, const char* name) {
    auto* m = new QPlainTextEdit(on);
    m->setObjectName(QLatin1String(name));
    m->setMaximumHeight(44);
    on->layout()->addWidget(m);
    return m;
}

// The limit counts characters, so the stored text can be longer in bytes: 255 two-byte letters
// take 510.
std::string memoText(const QPlainTextEdit* m) {
    return utf8Prefix(m->toPlainText().toStdString(), kMemoMax);
}

} // namespace

std::string utf8Prefix(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t n = 0; n < count && at < text.size(); ++n) {
        // Past the lead byte and its continuation bytes.
        ++at;
        // Continuation bytes have the top bits 10, which the mask 0xC0 isolates as 0x80.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    // A text shorter than the count comes back whole; at cannot pass the end, so substr does not
    // throw.
    return std::string(text.substr(0, at));
}

// ---- The frame ---------------------------------------------------------------------------

QWidget* TAutoFrame::addPage(const char* name, const QString& caption) {
    auto* w = new QWidget(PageControl);
    w->setObjectName(QLatin1String(name));
    // The control helpers append to the page's layout, so it has to exist before they are called.
    new QVBoxLayout(w);
    // Stored before addWidget, while count() is still the index the new page is about to get. The
    // order of the addPage calls thus fixes the page numbers used by showPage, pageCaption and the
    // help list.
    m_captions[size_t(PageControl->count())] = caption;
    PageControl->addWidget(w);
    return w;
}

QToolButton* TAutoFrame::voiceButton(const char* name, QWidget* on) {
    auto* b = new QToolButton(on);
    b->setObjectName(QLatin1String(name));
    b->setText(tr("Voice"));
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(b);
    menu->setObjectName(QStringLiteral("ppmTTSPopup"));
    b->setMenu(menu);
    // Filled each time it is about to open, so the check marks follow the current settings. The
    // three voice buttons work on the same settings, so a menu does not go stale when a voice is
    // picked through another.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillVoiceMenu(menu); });
    on->layout()->addWidget(b);
    return b;
}

void TAutoFrame::fillVoiceMenu(QMenu* menu) {
    // Without this the entries of the previous opening would pile up.
    menu->clear();
    TTSEnvironment env;
    env.settings = &m_settings;
    for (const TTSVoiceMenuItem& item : buildVoiceMenu(env)) {
        switch (item.kind) {
        case TTSVoiceMenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case TTSVoiceMenuItem::Kind::Voice: {
            QAction* a = menu->addAction(QString::fromStdString(item.caption));
            a->setCheckable(true);
            a->setChecked(item.checked);
            // Copied out of the item, because the click comes after the list of items is gone.
            const int tag = item.tag;
            connect(a, &QAction::triggered, this, [this, tag] {
                // A fresh environment for the same reason: env is local to the filling of the menu
                // and has ended by the time of the click.
                TTSEnvironment pick;
                pick.settings = &m_settings;
                pickVoice(tag, pick);
            });
            break;
        }
        case TTSVoiceMenuItem::Kind::MoreVoices: {
            QAction* a = menu->addAction(QString::fromStdString(item.caption));
            if (item.isDefault)
                menu->setDefaultAction(a);
            // Copied into the handler; when it is empty the entry is shown but a click does
            // nothing.
            const QString url = QString::fromStdString(moreVoices().url);
            connect(a, &QAction::triggered, this, [url] {
                if (!url.isEmpty())
                    QDesktopServices::openUrl(QUrl(url));
            });
            break;
        }
        }
    }
}

// Builds the pages in index order, then fills the template list, sets fallback choices and loads
// the settings last. That order matters: loading looks up the template by its entry, respects
// whether the hand button is enabled, and ends in refreshLabels, which touches labels on several
// pages.
TAutoFrame::TAutoFrame(TProgramSettings& settings, std::string templatesFolder, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_templatesFolder(std::move(templatesFolder)) {
    setObjectName(QStringLiteral("AutoFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // Auto-Text.
    QWidget* text = addPage("TabSheetAutoText", tr("Auto-Text"));
    rbAutoTexAddBalloon = radio(text, "rbAutoTexAddBalloon", tr("Add Balloons"));
    rbAutoTextAddText = radio(text, "rbAutoTextAddText", tr("Add Texts"));
    pPositions = new QWidget(text);
    new QHBoxLayout(pPositions);
    // Exclusive by default, so one position at a time is pressed.
    m_positions = new QButtonGroup(this);
    const char* positionNames[5] = {"btAutoTextNoteFollowCursor", "btAutoTextNoteLeft",
                                    "btAutoTextNoteRight", "btAutoTextNoteBottom",
                                    "btAutoTextNoteTop"};
    const QString positionCaptions[5] = {tr("Follow Cursor"), tr("Left"), tr("Right"),
                                         tr("Align bottom"), tr("Align top")};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(pPositions);
        b->setObjectName(QLatin1String(positionNames[i]));
        b->setText(positionCaptions[i]);
        b->setCheckable(true);
        // The ids run from 1 to 5 and are the numbers kept in the settings: follow cursor 1, left
        // 2, right 3, bottom 4, top 5. Reordering the names would change the meaning of stored
        // values.
        m_positions->addButton(b, i + 1);
        pPositions->layout()->addWidget(b);
        positionButtons[size_t(i)] = b;
    }
    text->layout()->addWidget(pPositions);
    ckAutoTextTTS = check(text, "ckAutoTextTTS", tr("Text-To-Speech"));
    voiceButtons[0] = voiceButton("btTTS1", text);
    ckAutoTextCTC = check(text, "ckAutoTextCTC", tr("Add 'Click To Continue' button"));
    label(text, nullptr, tr("Language"));
    cbTextTemplateLanguage = new QComboBox(text);
    cbTextTemplateLanguage->setObjectName(QStringLiteral("cbTextTemplateLanguage"));
    text->layout()->addWidget(cbTextTemplateLanguage);
    const char* readerNames[4] = {"rbInsufficient", "rbAverage", "rbGoodReader", "rbExcellent"};
    const QString readerCaptions[4] = {tr("Insufficient"), tr("Average reader"), tr("Good reader"),
                                       tr("Excellent, accomplished reader")};
    for (int i = 0; i < 4; ++i) {
        readerButtons[size_t(i)] = radio(text, readerNames[i], readerCaptions[i]);
        connect(readerButtons[size_t(i)], &QRadioButton::clicked, this, [this, i] {
            // The speed itself lives in this property; the label's text is only made from it.
            // loadSettings writes the same property and saveSettings reads it back.
            lbWPM->setProperty("tag", kReaderSpeeds[i]);
            refreshLabels();
        });
    }
    lbWPM = label(text, "lbWPM");
    // Each choice is a group of its own on the page.
    for (const std::vector<QAbstractButton*>& choice :
         {std::vector<QAbstractButton*>{rbAutoTexAddBalloon, rbAutoTextAddText},
          std::vector<QAbstractButton*>(readerButtons.begin(), readerButtons.end())}) {
        // Without the groups all six radio buttons of the page would exclude each other, and
        // picking a reader would clear the choice between balloons and texts.
        auto* group = new QButtonGroup(this);
        for (QAbstractButton* b : choice)
            group->addButton(b);
    }
    // clicked comes from the user and not from setChecked, which is why loadSettings calls the
    // slot itself.
    connect(rbAutoTexAddBalloon, &QRadioButton::clicked, this, &TAutoFrame::rbAutoTextAddTextClick);
    connect(rbAutoTextAddText, &QRadioButton::clicked, this, &TAutoFrame::rbAutoTextAddTextClick);

    // Auto-Highlight.
    QWidget* highlight = addPage("TabSheetAutoHighlight", tr("Auto-Highlight"));
    rbAutoHighlightAddRectangle =
        radio(highlight, "rbAutoHighlightAddRectangle", tr("Add Rectangles"));
    rbAutoHighlightAddAnimation =
        radio(highlight, "rbAutoHighlightAddAnimation", tr("Add 'Hand' Animations"));
    label(highlight, nullptr, tr("Duration"));
    edAutoHighlightDuration = new QDoubleSpinBox(highlight);
    edAutoHighlightDuration->setObjectName(QStringLiteral("edAutoHighlightDuration"));
    edAutoHighlightDuration->setRange(1, 10);
    edAutoHighlightDuration->setDecimals(1);
    edAutoHighlightDuration->setSuffix(tr(" second(s)"));
    highlight->layout()->addWidget(edAutoHighlightDuration);

    // Auto-Interact.
    QWidget* interact = addPage("TabSheetAutoInteract", tr("Auto-Interact"));
    ckAutoInteractionInstruction =
        check(interact, "ckAutoInteractionInstruction", tr("Add instructional notes"));
    memoAutoInteractionInstruction = memo(interact, "memoAutoInteractionInstruction");
    ckAutoInteractionOnSuccess = check(interact, "ckAutoInteractionOnSuccess", tr("On Success"));
    memoAutoInteractionOnSuccessText = memo(interact, "memoAutoInteractionOnSuccessText");
    ckAutoInteractionOnError = check(interact, "ckAutoInteractionOnError", tr("On Failure"));
    memoAutoInteractionOnErrorText = memo(interact, "memoAutoInteractionOnErrorText");
    ckAutoInteractionOnHint = check(interact, "ckAutoInteractionOnHint", tr("On RollOver"));
    memoAutoInteractionOnHintText = memo(interact, "memoAutoInteractionOnHintText");
    ckAutoInteractionHandCursor = check(interact, "ckAutoInteractionHandCursor", tr("Hand Cursor"));
    ckAutoInteractionTTS = check(interact, "ckAutoInteractionTTS", tr("Text-To-Speech"));
    voiceButtons[1] = voiceButton("btTTS2", interact);

    // Auto-Zoom: the percentage track runs the other way round.
    QWidget* zoom = addPage("TabSheetAutoZoom", tr("Auto-Zoom"));
    // A value v stands for 100 - v percent, so 0..60 covers 100 down to 40. With the inverted
    // appearance the percentage still grows towards the right.
    tkAutoZoomPercent = slider(zoom, "tkAutoZoomPercent", 0, 60);
    tkAutoZoomPercent->setInvertedAppearance(true);
    lbAutoZoomPercent = label(zoom, "lbAutoZoomPercent");
    auto* levelEnds = new QWidget(zoom);
    auto* ends = new QHBoxLayout(levelEnds);
    ends->addWidget(new QLabel(tr("follow cursor"), levelEnds));
    ends->addStretch();
    ends->addWidget(new QLabel(tr("none"), levelEnds));
    zoom->layout()->addWidget(levelEnds);
    tkAutoZoomLevel = slider(zoom, "tkAutoZoomLevel", 0, 100);
    ckAutoZoomScale = check(zoom, "ckAutoZoomScale", tr("Adjust Scale"));
    ckAutoZoomBorder = check(zoom, "ckAutoZoomBorder", tr("Add Border"));
    connect(tkAutoZoomPercent, &QSlider::valueChanged, this, &TAutoFrame::refreshLabels);

    // Auto-Rotate.
    QWidget* rotate = addPage("TabSheetAutoRotate", tr("Auto-Rotate"));
    ckAutoRotateX = check(rotate, "ckAutoRotateX", tr("Rotate X"));
    tkAutoRotateMaxX = slider(rotate, "tkAutoRotateMaxX", 0, 40);
    lbAutoRotateMaxX = label(rotate, "lbAutoRotateMaxX");
    ckAutoRotateY = check(rotate, "ckAutoRotateY", tr("Rotate Y"));
    tkAutoRotateMaxY = slider(rotate, "tkAutoRotateMaxY", 0, 40);
    lbAutoRotateMaxY = label(rotate, "lbAutoRotateMaxY");
    tkAutoRotateLevel = slider(rotate, "tkAutoRotateLevel", 0, 100);
    ckAutoRotateScale = check(rotate, "ckAutoRotateScale", tr("Adjust Scale"));
    ckAutoRotateMirror = check(rotate, "ckAutoRotateMirror", tr("Add Reflection"));
    connect(tkAutoRotateMaxX, &QSlider::valueChanged, this, &TAutoFrame::refreshLabels);
    connect(tkAutoRotateMaxY, &QSlider::valueChanged, this, &TAutoFrame::refreshLabels);

    // Auto-Animate.
    QWidget* animate = addPage("TabSheetAutoAnimate", tr("Auto-Animate"));
    ckAutoAnimateWalk = check(animate, "ckAutoAnimateWalk", tr("Walk"));
    tkAutoAnimateWalkLevel = slider(animate, "tkAutoAnimateWalkLevel", 0, 100);
    ckAutoAnimateTTS = check(animate, "ckAutoAnimateTTS", tr("Speak"));
    voiceButtons[2] = voiceButton("btTTS3", animate);
    ckAutoAnimateHead = check(animate, "ckAutoAnimateHead", tr("Head"));
    pCharacterHead = new QWidget(animate);
    pCharacterHead->setObjectName(QStringLiteral("pCharacterHead"));
    auto* head = new QGridLayout(pCharacterHead);
    // Builds one row of the head panel: caption, slider, value and Reset. The widgets are handed
    // back through the reference parameters, which are the frame's own members.
    const auto gauge = [&](const char* name, const char* valueName, const char* resetName,
                           const QString& caption, int row, QSlider*& bar, QLabel*& value,
                           QPushButton*& reset) {
        head->addWidget(new QLabel(caption, pCharacterHead), row, 0);
        bar = new QSlider(Qt::Horizontal, pCharacterHead);
        bar->setObjectName(QLatin1String(name));
        // Lifts the slider from 0 to 10, which emits valueChanged. The connection is therefore
        // made further down, so that refreshLabels does not run while the second gauge is still to
        // be built.
        bar->setRange(10, 100);
        head->addWidget(bar, row, 1);
        value = new QLabel(pCharacterHead);
        value->setObjectName(QLatin1String(valueName));
        head->addWidget(value, row, 2);
        reset = new QPushButton(tr("Reset"), pCharacterHead);
        reset->setObjectName(QLatin1String(resetName));
        head->addWidget(reset, row, 3);
        connect(bar, &QSlider::valueChanged, this, &TAutoFrame::refreshLabels);
        // A plain copy of the pointer for the handler, which runs long after this call has
        // returned.
        QSlider* target = bar;
        connect(reset, &QPushButton::clicked, this, [this, target] {
            target->setValue(kGaugeReset);
            refreshLabels();
        });
    };
    gauge("GaugeBarSpeed", "lbSpeedValue", "btResetSpeed", tr("Speed"), 0, GaugeBarSpeed,
          lbSpeedValue, btResetSpeed);
    gauge("GaugeBarFlexibility", "lbFlexibilityValue", "btResetFlexibility", tr("Flexibility"), 1,
          GaugeBarFlexibility, lbFlexibilityValue, btResetFlexibility);
    animate->layout()->addWidget(pCharacterHead);
    ckAutoAnimateMimic = check(animate, "ckAutoAnimateMimic", tr("Mimic"));
    ckAutoAnimateScale = check(animate, "ckAutoAnimateScale", tr("Adjust Scale"));
    ckAutoAnimationMirror = check(animate, "ckAutoAnimationMirror", tr("Add Reflection"));

    // The stretch at the end keeps the controls of a page at its top. The cast relies on addPage
    // giving each page a QVBoxLayout.
    for (int i = 0; i < PageControl->count(); ++i)
        static_cast<QVBoxLayout*>(PageControl->widget(i)->layout())->addStretch();

    // Sits below the stack instead of on a page, since two pages share it; updateMakeSpacePanel
    // decides when it shows.
    pMakeSpace = new QWidget(this);
    pMakeSpace->setObjectName(QStringLiteral("pMakeSpace"));
    new QVBoxLayout(pMakeSpace);
    ckAutoMakeSpace = check(pMakeSpace, "ckAutoMakeSpace", tr("Make space in Timeline"));
    QLabel* note =
        label(pMakeSpace, nullptr, tr("not recommended if you have voice-over narration on scene"));
    note->setWordWrap(true);
    layout->addWidget(pMakeSpace);

    // Has to come before loadSettings, which searches these entries for the stored template.
    fillTemplateList();
    // The form's own choices, kept where a stored value is none of them.
    rbAutoTexAddBalloon->setChecked(true);
    // Index 3 is Align bottom, stored as position 4.
    positionButtons[3]->setChecked(true);
    rbAutoHighlightAddRectangle->setChecked(true);
    // The pointing hand is an animation object.
    setHandAvailable(defaultObjectRegistry().hasKind(kKindAnimation));
    loadSettings();
}

void TAutoFrame::fillTemplateList() {
    cbTextTemplateLanguage->clear();
    const QDir folder(QString::fromStdString(m_templatesFolder));
    // Sorted by name without regard to case. A folder that does not exist gives an empty list, and
    // the box stays empty.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        if (!file.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            continue;
        // Drops the four characters of the extension: "ENGLISH.INI" gives the base "ENGLISH" and
        // the caption "English".
        const QString base = file.left(file.size() - 4);
        QString caption = base.toLower();
        // A name made of the extension alone leaves nothing to index.
        if (!caption.isEmpty())
            caption[0] = caption[0].toUpper();
        // The file's own name is what the template loads by.
        cbTextTemplateLanguage->addItem(caption, base);
    }
}

void TAutoFrame::setHandAvailable(bool available) {
    rbAutoHighlightAddAnimation->setEnabled(available);
    rbAutoHighlightAddAnimation->setToolTip(available ? QString()
                                                      : tr("Not available in this version."));
    // A disabled button must not stay chosen, or saveSettings would store the hand all the same.
    // Checking the rectangle button unchecks it, as they share a parent.
    if (!available && rbAutoHighlightAddAnimation->isChecked())
        rbAutoHighlightAddRectangle->setChecked(true);
}

void TAutoFrame::showPage(int page) {
    // Numbers out of range go to the nearest page: -1 shows the first one, a number too large the
    // last.
    PageControl->setCurrentIndex(std::clamp(page, 0, int(kPageCount) - 1));
    // The panel lies outside the stack, so it does not follow the page by itself.
    updateMakeSpacePanel();
}

int TAutoFrame::shownPage() const {
    return PageControl->currentIndex();
}

QString TAutoFrame::pageCaption(int page) const {
    // Any other number answers an empty caption instead of reading past the array.
    return page >= 0 && page < kPageCount ? m_captions[size_t(page)] : QString();
}

void TAutoFrame::updateMakeSpacePanel() {
    const int page = shownPage();
    pMakeSpace->setVisible(page == kText || page == kHighlight);
}

// Positions apply to texts and the continue button to balloons. The check box is only disabled, so
// it keeps its mark, and saveSettings stores that mark for either kind.
void TAutoFrame::rbAutoTextAddTextClick() {
    const bool texts = rbAutoTextAddText->isChecked();
    pPositions->setVisible(texts);
    ckAutoTextCTC->setEnabled(!texts);
}

// Rewrites all value labels together, so one slot serves each slider. It must therefore not run
// before the last of these widgets has been created.
void TAutoFrame::refreshLabels() {
    lbWPM->setText(tr("%1 words per minute").arg(lbWPM->property("tag").toInt()));
    // The reverse of the slider's scale: a value of 25 reads 75%.
    lbAutoZoomPercent->setText(QStringLiteral("%1%").arg(100 - tkAutoZoomPercent->value()));
    lbAutoRotateMaxX->setText(QStringLiteral("%1\u00B0").arg(tkAutoRotateMaxX->value()));
    lbAutoRotateMaxY->setText(QStringLiteral("%1\u00B0").arg(tkAutoRotateMaxY->value()));
    lbSpeedValue->setText(QString::number(GaugeBarSpeed->value()));
    lbFlexibilityValue->setText(QString::number(GaugeBarFlexibility->value()));
}

// Copies the stored values into the controls. A kind or position that matches no button leaves the
// constructor's choice standing, and the sliders and the duration box clamp numbers outside their
// range.
void TAutoFrame::loadSettings() {
    const S& s = m_settings;
    if (s.autoTextKind() == 1)
        rbAutoTexAddBalloon->setChecked(true);
    else if (s.autoTextKind() == 2)
        rbAutoTextAddText->setChecked(true);
    // button() answers null for an id that is not in the group.
    if (QAbstractButton* b = m_positions->button(s.autoTextPosition()))
        b->setChecked(true);
    ckAutoTextTTS->setChecked(s.autoTextSpeech());
    ckAutoTextCTC->setChecked(s.autoTextClickToContinue());
    // Searches the entries' data, the file's base name, and not the caption; MatchFixedString
    // ignores case.
    const int language = cbTextTemplateLanguage->findData(
        QString::fromStdString(s.textTemplateName()), Qt::UserRole, Qt::MatchFixedString);
    // When nothing is found the index is -1 and the box shows no choice; saveSettings then leaves
    // the stored name untouched.
    cbTextTemplateLanguage->setCurrentIndex(language);
    // Kept even if it is none of the four reader speeds. A stored 250 is shown as 250 words per
    // minute, checks no reader button here, and is saved unchanged unless a reader is clicked.
    lbWPM->setProperty("tag", s.readerWordsPerMinute());
    for (int i = 0; i < 4; ++i)
        if (kReaderSpeeds[i] == s.readerWordsPerMinute())
            readerButtons[size_t(i)]->setChecked(true);

    if (s.autoHighlightKind() == 1)
        rbAutoHighlightAddRectangle->setChecked(true);
    else if (s.autoHighlightKind() == 2 && rbAutoHighlightAddAnimation->isEnabled())
        rbAutoHighlightAddAnimation->setChecked(true);
    edAutoHighlightDuration->setValue(s.autoHighlightDuration());

    ckAutoInteractionInstruction->setChecked(s.autoInteractInstruction());
    memoAutoInteractionInstruction->setPlainText(
        QString::fromStdString(s.autoInteractInstructionText()));
    ckAutoInteractionOnSuccess->setChecked(s.autoInteractOnSuccess());
    memoAutoInteractionOnSuccessText->setPlainText(
        QString::fromStdString(s.autoInteractSuccessText()));
    ckAutoInteractionOnError->setChecked(s.autoInteractOnFailure());
    memoAutoInteractionOnErrorText->setPlainText(
        QString::fromStdString(s.autoInteractFailureText()));
    ckAutoInteractionOnHint->setChecked(s.autoInteractOnRollOver());
    memoAutoInteractionOnHintText->setPlainText(
        QString::fromStdString(s.autoInteractRollOverText()));
    ckAutoInteractionHandCursor->setChecked(s.autoInteractHandCursor());
    ckAutoInteractionTTS->setChecked(s.autoInteractSpeech());

    // A stored 75 puts the slider at 25. A stored 30 would need 70, is held at 60, and is written
    // back as 40 on the next save.
    tkAutoZoomPercent->setValue(100 - s.autoZoomPercent());
    tkAutoZoomLevel->setValue(s.autoZoomLevel());
    ckAutoZoomScale->setChecked(s.autoZoomAdjustScale());
    ckAutoZoomBorder->setChecked(s.autoZoomBorder());

    ckAutoRotateX->setChecked(s.autoRotateX());
    ckAutoRotateY->setChecked(s.autoRotateY());
    tkAutoRotateMaxX->setValue(s.autoRotateMaxX());
    tkAutoRotateMaxY->setValue(s.autoRotateMaxY());
    tkAutoRotateLevel->setValue(s.autoRotateLevel());
    ckAutoRotateScale->setChecked(s.autoRotateAdjustScale());
    ckAutoRotateMirror->setChecked(s.autoRotateReflection());

    ckAutoAnimateWalk->setChecked(s.autoAnimateWalk());
    tkAutoAnimateWalkLevel->setValue(s.autoAnimateWalkLevel());
    ckAutoAnimateTTS->setChecked(s.autoAnimateSpeak());
    ckAutoAnimateHead->setChecked(s.autoAnimateHead());
    GaugeBarSpeed->setValue(s.characterHeadSpeed());
    GaugeBarFlexibility->setValue(s.characterHeadFlexibility());
    ckAutoAnimateMimic->setChecked(s.autoAnimateMimic());
    ckAutoAnimateScale->setChecked(s.autoAnimateAdjustScale());
    ckAutoAnimationMirror->setChecked(s.autoAnimateReflection());

    ckAutoMakeSpace->setChecked(s.autoMakeSpace());
    // Brings the positions row and the continue box in line, since setChecked above did not emit
    // clicked.
    rbAutoTextAddTextClick();
    // The sliders emit valueChanged only on a real change, and the words-per-minute property has
    // no signal connected, so the labels are written once here.
    refreshLabels();
}

// The counterpart of loadSettings: each control goes back to the setting it came from. templates
// may be null; it is only told the chosen name.
void TAutoFrame::saveSettings(TTextTemplate* templates) {
    S& s = m_settings;
    if (rbAutoTexAddBalloon->isChecked())
        s.setAutoTextKind(1);
    else if (rbAutoTextAddText->isChecked())
        s.setAutoTextKind(2);
    // Follow Cursor, Left, Align bottom, Align top, Right: the first pressed.
    for (int position : {1, 2, 4, 5, 3})
        if (m_positions->button(position)->isChecked()) {
            // Stores the button's id, the same number that loadSettings looks up.
            s.setAutoTextPosition(position);
            break;
        }
    s.setAutoTextSpeech(ckAutoTextTTS->isChecked());
    s.setAutoTextClickToContinue(ckAutoTextCTC->isChecked());
    s.setReaderWordsPerMinute(lbWPM->property("tag").toInt());

    if (rbAutoHighlightAddRectangle->isChecked())
        s.setAutoHighlightKind(1);
    else if (rbAutoHighlightAddAnimation->isChecked())
        s.setAutoHighlightKind(2);
    // The box takes tenths but whole seconds are stored; halves round up, so 2.5 becomes 3 and
    // shows as 3.0 next time.
    s.setAutoHighlightDuration(int(std::lround(edAutoHighlightDuration->value())));

    s.setAutoInteractInstruction(ckAutoInteractionInstruction->isChecked());
    // The memo accepts any length; the limit is applied here, on saving, as for the three texts
    // below.
    s.setAutoInteractInstructionText(memoText(memoAutoInteractionInstruction));
    s.setAutoInteractOnSuccess(ckAutoInteractionOnSuccess->isChecked());
    s.setAutoInteractSuccessText(memoText(memoAutoInteractionOnSuccessText));
    s.setAutoInteractOnFailure(ckAutoInteractionOnError->isChecked());
    s.setAutoInteractFailureText(memoText(memoAutoInteractionOnErrorText));
    s.setAutoInteractOnRollOver(ckAutoInteractionOnHint->isChecked());
    s.setAutoInteractRollOverText(memoText(memoAutoInteractionOnHintText));
    s.setAutoInteractHandCursor(ckAutoInteractionHandCursor->isChecked());
    s.setAutoInteractSpeech(ckAutoInteractionTTS->isChecked());

    // Undoes the mirrored scale: slider 25 is stored as 75.
    s.setAutoZoomPercent(100 - tkAutoZoomPercent->value());
    s.setAutoZoomLevel(tkAutoZoomLevel->value());
    s.setAutoZoomAdjustScale(ckAutoZoomScale->isChecked());
    s.setAutoZoomBorder(ckAutoZoomBorder->isChecked());

    s.setAutoRotateX(ckAutoRotateX->isChecked());
    s.setAutoRotateY(ckAutoRotateY->isChecked());
    s.setAutoRotateMaxX(tkAutoRotateMaxX->value());
    s.setAutoRotateMaxY(tkAutoRotateMaxY->value());
    s.setAutoRotateLevel(tkAutoRotateLevel->value());
    s.setAutoRotateAdjustScale(ckAutoRotateScale->isChecked());
    s.setAutoRotateReflection(ckAutoRotateMirror->isChecked());

    s.setAutoAnimateWalk(ckAutoAnimateWalk->isChecked());
    s.setAutoAnimateWalkLevel(tkAutoAnimateWalkLevel->value());
    s.setAutoAnimateSpeak(ckAutoAnimateTTS->isChecked());
    s.setAutoAnimateHead(ckAutoAnimateHead->isChecked());
    s.setCharacterHeadSpeed(GaugeBarSpeed->value());
    s.setCharacterHeadFlexibility(GaugeBarFlexibility->value());
    s.setAutoAnimateMimic(ckAutoAnimateMimic->isChecked());
    s.setAutoAnimateAdjustScale(ckAutoAnimateScale->isChecked());
    s.setAutoAnimateReflection(ckAutoAnimationMirror->isChecked());

    s.setAutoMakeSpace(ckAutoMakeSpace->isChecked());

    // With no entry chosen, neither the settings nor the template object is changed, so a stored
    // name whose file is absent survives.
    if (cbTextTemplateLanguage->currentIndex() >= 0) {
        // The data holds the base name in the file's own case, unlike the caption.
        const std::string name = cbTextTemplateLanguage->currentData().toString().toStdString();
        s.setTextTemplateName(name);
        if (templates)
            templates->setTemplateName(name);
    }
}

// ---- The dialog --------------------------------------------------------------------------

TAutoForm::TAutoForm(TProgramSettings& settings, std::string templatesFolder, int page,
                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AutoForm"));
    auto* layout = new QVBoxLayout(this);
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // The frame keeps a reference to the settings, so they must outlive the dialog.
    frame = new TAutoFrame(settings, std::move(templatesFolder), Panel);
    panelLayout->addWidget(frame);
    layout->addWidget(Panel, 1);
    auto* buttons = new QHBoxLayout;
    btHelp = new QPushButton(tr("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    buttons->addWidget(btHelp);
    buttons->addStretch();
    btOk = new QPushButton(tr("Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btExecute = new QPushButton(tr("Execute"), this);
    btExecute->setObjectName(QStringLiteral("btExecute"));
    // Enter triggers Execute, not Ok.
    btExecute->setDefault(true);
    btCancel = new QPushButton(tr("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    for (QPushButton* b : {btOk, btExecute, btCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] {
        // Set before accept(), because the caller reads it through autoResult() once exec() has
        // returned. Cancel rejects without touching it.
        m_result = kOk;
        accept();
    });
    connect(btExecute, &QPushButton::clicked, this, [this] {
        m_result = kExecute;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [this] {
        // Literal names, so that every page the dialog opens is known.
        const QString pages[] = {helpPage("auto-text"),     helpPage("auto-highlight"),
                                 helpPage("auto-interact"), helpPage("auto-zoom"),
                                 helpPage("auto-rotate"),   helpPage("auto-animate")};
        // Picks by page index, so the array above must keep the order in which the frame adds its
        // pages.
        const int shown = frame->shownPage();
        if (shellServices().openHelpPage && shown >= 0 && shown < TAutoFrame::kPageCount)
            shellServices().openHelpPage(pages[shown]);
    });
    // The page argument counts from 1 and the frame from 0: 3 opens index 2, Auto-Interact.
    // showPage clamps, so 0 opens the first page.
    frame->showPage(page - 1);
    // Taken after the page is shown, so that the title matches the clamped page and not the number
    // asked for.
    setWindowTitle(frame->pageCaption(frame->shownPage()));
    resize(367, 456);
}

// Runs the dialog and answers how it was closed. The caller learns from the result whether to
// carry out the actions; the choices themselves travel through settings and templates.
int executeAutoForm(int page, TProgramSettings& settings, const std::string& templatesFolder,
                    TTextTemplate* templates, QWidget* parent) {
    TAutoForm form(settings, templatesFolder, page, parent);
    styleDialogForm(&form, false);
    form.exec();
    const int result = form.autoResult();
    // The form is still alive after exec(), so its controls can be read. For a result not above
    // kCancel they are dropped with the form.
    if (result > TAutoForm::kCancel)
        form.frame->saveSettings(templates);
    return result;
}

} // namespace sc
