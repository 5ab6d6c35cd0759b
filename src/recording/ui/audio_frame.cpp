// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_list.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "platform/audio_inputs.h"
#include "recording/ui/audio_collection_form.h"
#include "recording/ui/audio_item.h"
#include "recording/ui/audio_options.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Implements the panel around a list of sounds: a tool bar, a strip of rows that scrolls under a
// clipping area, and a scroll bar. The static show functions build the panel, give it a TAudioList
// in the wanted mode, show it and then load the rows. The add menu's commands stop what is
// playing, get a sound by recording, speech, file or collection, and pass it to the list, which
// may then be told through onAdded. setBusy() brackets dialogs and longer jobs with a counter, so
// raising and lowering must pair. After closeList() the commands find no list and return.
constexpr int kToolsHeight = 26;
constexpr int kRangeBarWidth = 16;
constexpr char kAudioFilter[] = "All (*.wav *.mp3);;Wav File (*.wav);;MP3 File (*.mp3)";

// Draws a bar, and a second one across it for the plus. The image is cleared first because a new
// QImage starts with undefined pixels.
QImage toolGlyph(bool plus) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
    if (plus)
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
    return image;
}

} // namespace

// ---- TAudioFrame -----------------------------------------------------------------------

TAudioFrame::TAudioFrame(QWidget* host) : TFrame(host) {
    setObjectName(QStringLiteral("AudioFrame"));
    resize(kWidth, kHeight);
    setAutoFillBackground(true);

    m_pTools = new QWidget(this);
    m_pTools->setObjectName(QStringLiteral("pTools"));
    m_pTools->setGeometry(0, 0, kWidth, kToolsHeight);
    m_btAdd = new QToolButton(m_pTools);
    m_btAdd->setObjectName(QStringLiteral("btAdd"));
    m_btAdd->setToolTip(tr("Add"));
    m_btAdd->setIcon(QIcon(QPixmap::fromImage(toolGlyph(true))));
    m_btAdd->setGeometry(2, 2, 24, 22);
    m_btAdd->setAutoRaise(true);
    m_btRemove = new QToolButton(m_pTools);
    m_btRemove->setObjectName(QStringLiteral("btRemove"));
    m_btRemove->setToolTip(tr("Remove"));
    m_btRemove->setIcon(QIcon(QPixmap::fromImage(toolGlyph(false))));
    m_btRemove->setGeometry(28, 2, 24, 22);
    m_btRemove->setAutoRaise(true);
    m_pfRecOptions = new TPopupForm(m_pTools);
    m_pfRecOptions->setObjectName(QStringLiteral("pfRecOptions"));
    m_pfRecOptions->setCaption(tr("Recording Options"));
    m_pfRecOptions->setToolTip(tr("Recording Options"));
    m_pfRecOptions->setGeometry(kWidth - 122, 2, 120, 22);

    m_ppmInsert = new QMenu(this);
    m_ppmInsert->setObjectName(QStringLiteral("ppmInsert"));
    // The object name given here is what menuItem() and showForCollection() search for, so it must
    // match the strings used there.
    auto item = [this](const char* name, const QString& text, void (TAudioFrame::*slot)()) {
        QAction* action = m_ppmInsert->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    item("itRecord", tr("Record"), &TAudioFrame::recordClick);
    item("itTextToSpeech", tr("Text-To-Speech"), &TAudioFrame::textToSpeechClick);
    m_ppmInsert->addSeparator();
    item("itImport", tr("Import"), &TAudioFrame::importClick);
    item("itAudioCollection", tr("Audio Collection"), &TAudioFrame::audioCollectionClick);
    connect(m_ppmInsert, &QMenu::aboutToShow, this, &TAudioFrame::updateMenu);
    connect(m_btAdd, &QToolButton::clicked, this, [this] {
        if (m_list)
            m_list->stopAll();
        // popup() returns at once and the chosen action arrives later as a signal, so the item
        // states are brought up to date before the menu opens.
        updateMenu();
        m_ppmInsert->popup(m_btAdd->mapToGlobal(QPoint(0, m_btAdd->height())));
    });
    connect(m_btRemove, &QToolButton::clicked, this, &TAudioFrame::removeClick);

    connect(m_pfRecOptions, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* window) {
        if (m_list)
            m_list->stopAll();
        // Raised here and lowered in the deactivate handler below: the two must stay a pair, or
        // the panel would remain marked busy after the popup has gone.
        setBusy(true);
        auto* page = new TFrame;
        page->resize(360, 150);
        auto* panel = new QWidget(page);
        panel->setGeometry(0, 0, 360, 150);
        TAudioOptionsFrame::showIn(panel, programSettings());
        window->hostPage(page);
        m_optionsPage = page;
    });
    connect(m_pfRecOptions, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        // The shared options frame sits inside the page's panel, so it is closed before that page
        // is handed over for deletion.
        TAudioOptionsFrame::closeShared();
        if (m_optionsPage)
            m_optionsPage->deleteLater();
        m_optionsPage = nullptr;
        setBusy(false);
    });

    m_pLayout = new QWidget(this);
    m_pLayout->setObjectName(QStringLiteral("pLayout"));
    m_pLayout->setGeometry(0, kToolsHeight, kWidth - kRangeBarWidth, kHeight - kToolsHeight);
    m_pLayout->setAutoFillBackground(true);
    QPalette white = m_pLayout->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_pLayout->setPalette(white);
    // The strip is a child of m_pLayout, which clips it; scrolling moves the strip to negative y
    // and leaves the layout area where it is.
    m_strip = new QWidget(m_pLayout);
    m_strip->setObjectName(QStringLiteral("Panel"));
    m_strip->setGeometry(0, 0, m_pLayout->width(), 1);
    m_lbNoAudio = new QLabel(m_pLayout);
    m_lbNoAudio->setObjectName(QStringLiteral("lbNoAudio"));
    m_lbNoAudio->setAlignment(Qt::AlignCenter);
    m_lbNoAudio->setGeometry(0, 40, m_pLayout->width(), 40);
    m_vRangeBar = new QScrollBar(Qt::Vertical, this);
    m_vRangeBar->setObjectName(QStringLiteral("vRangeBar"));
    m_vRangeBar->setGeometry(kWidth - kRangeBarWidth, kToolsHeight, kRangeBarWidth,
                             kHeight - kToolsHeight);
    // One arrow click moves one row. The handler below drops the remainder by integer division, so
    // a position of two and a half rows puts the third row at the top.
    m_vRangeBar->setSingleStep(TAudioItemFrame::kHeight);
    connect(m_vRangeBar, &QScrollBar::valueChanged, this, [this](int position) {
        // Whole rows only.
        m_strip->move(0, -(position / TAudioItemFrame::kHeight) * TAudioItemFrame::kHeight);
    });
    // Presses on these widgets are seen by eventFilter(), which stops playback before the widget
    // handles them.
    for (QWidget* w : {static_cast<QWidget*>(m_pLayout), m_strip, m_pTools})
        w->installEventFilter(this);
}

TAudioFrame::~TAudioFrame() {
    // Runs while the child widgets still exist: QWidget deletes its children after this body, and
    // the list's rows live in the strip.
    closeList();
}

// Takes ownership of the list. It is separate from the constructor because the list needs a
// reference to a finished frame.
void TAudioFrame::start(std::unique_ptr<TAudioList> list, const QString& emptyText) {
    m_list = std::move(list);
    m_lbNoAudio->setText(emptyText);
}

TAudioFrame* TAudioFrame::showForBackground(QWidget* host, TKProject& project,
                                            const fs::path& folder) {
    auto* frame = new TAudioFrame(host);
    frame->start(std::make_unique<TAudioList>(*frame, TAudioListMode::Background, folder),
                 tr("no background audio\r\npress + button to add audio"));
    frame->show();
    // Loading goes through m_list, so start() must have run before this line.
    frame->m_list->loadBackground(project);
    return frame;
}

TAudioFrame* TAudioFrame::showForSlide(QWidget* host, TKSlide& slide, const fs::path& folder) {
    auto* frame = new TAudioFrame(host);
    // Unlike the background variant, this one fits the host to the panel's size.
    host->resize(frame->size());
    frame->start(std::make_unique<TAudioList>(*frame, TAudioListMode::Scene, folder),
                 tr("no audio\r\npress + button to add audio"));
    frame->show();
    frame->m_list->loadSlide(slide);
    return frame;
}

TAudioFrame* TAudioFrame::showForCollection(QWidget* host, const fs::path& folder) {
    auto* frame = new TAudioFrame(host);
    // These three sizes go together: the tool bar's 26 plus 325 of rows makes the frame 351 high,
    // and the layout area and scroll bar take the same 325.
    frame->resize(kWidth, kToolsHeight + 325);
    frame->m_pLayout->resize(kWidth - kRangeBarWidth, 325);
    frame->m_vRangeBar->resize(kRangeBarWidth, 325);
    // actions() returns a copy of the list, so removing from the menu inside the loop is sound. A
    // collection does not offer to pick from itself; afterwards menuItem() gives null for this
    // name.
    for (QAction* action : frame->m_ppmInsert->actions())
        if (action->objectName() == QLatin1String("itAudioCollection"))
            frame->m_ppmInsert->removeAction(action);
    frame->start(std::make_unique<TAudioList>(*frame, TAudioListMode::Collection, folder),
                 tr("no audio\r\npress + button to add audio"));
    frame->show();
    frame->m_list->loadCollection();
    return frame;
}

TAudioFrame* TAudioFrame::showForEvent(QWidget* host, TKBase& object, const fs::path& folder,
                                       int event) {
    auto* frame = new TAudioFrame(host);
    host->resize(frame->size());
    frame->start(std::make_unique<TAudioList>(*frame, TAudioListMode::Event, folder),
                 tr("no audio\r\npress + button to add audio"));
    frame->show();
    frame->m_list->loadEvent(object, event);
    return frame;
}

void TAudioFrame::closeList() {
    if (!m_list)
        return;
    // Stopped while the list is still there, because ending a recording calls back into it to
    // store the take.
    m_list->stopAll();
    m_list.reset();
}

// Gives null when no action has the name. updateMenu() uses the results for itRecord and
// itTextToSpeech without a test, so those two must stay in the menu.
QAction* TAudioFrame::menuItem(const char* name) const {
    for (QAction* action : m_ppmInsert->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

void TAudioFrame::setAddEnabled(bool enabled) {
    // The flag is kept even with no list; the buttons follow when a list next runs
    // updateButtons().
    m_addAllowed = enabled;
    if (m_list)
        m_list->updateButtons();
}

void TAudioFrame::setRemoveAllowed(bool allowed) {
    m_removeAllowed = allowed;
    if (m_list)
        m_list->updateButtons();
}

void TAudioFrame::setBusy(bool busy) {
    // A counter, not a flag: recordClick() raises it to 1, importFile() inside takes it to 2 and
    // back to 1, and the tag stays 1 until the outer call lowers it to 0. The max() stops an extra
    // release from going below zero.
    m_busy = std::max(0, m_busy + (busy ? 1 : -1));
    setTag(m_busy > 0 ? 1 : 0);
    // The page that hosts the panel keeps its popup open too.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* page = qobject_cast<TFrame*>(w)) {
            page->setTag(m_busy > 0 ? 1 : 0);
            // The nearest TFrame above is marked and the search ends there; frames further out are
            // left alone.
            break;
        }
}

void TAudioFrame::updateMenu() {
    const TAudioListServices& services = audioListServices();
    // A hasInputDevice service, when set, decides alone; otherwise the platform's device list is
    // asked.
    const bool input =
        services.hasInputDevice ? services.hasInputDevice() : !audioInputs().deviceNames().empty();
    QAction* record = menuItem("itRecord");
    record->setEnabled(input);
    record->setToolTip(input ? QString() : tr("Record - no sound input device"));
    QAction* speech = menuItem("itTextToSpeech");
    speech->setEnabled(bool(services.speakScript));
    speech->setText(services.speakScript ? tr("Text-To-Speech")
                                         : tr("Text-To-Speech (not available in this version)"));
}

void TAudioFrame::recordClick() {
    if (!m_list)
        return;
    m_list->stopAll();
    TAudioListServices& services = audioListServices();
    // The preview is offered when the sound is a background one, the service exists and a project
    // is loaded. Any answer but Yes falls through to plain recording below.
    if (m_list->mode() == TAudioListMode::Background && services.previewWithNarration &&
        m_list->project()) {
        const int answer = TMessageBoxEx::showWithDontAsk(
            tr("Would you like to preview the movie during background audio recording ?"), kMbYesNo,
            kMbIconQuestion, DontAsk::PreviewDuringAudioRecording);
        if (answer == kIdYes) {
            setBusy(true);
            const fs::path wav = m_list->folder() / "rec.wav";
            if (services.previewWithNarration(*m_list->project(), wav)) {
                QString caption;
                fs::path file;
                m_list->makeUniqueName(QStringLiteral("Voice Over"), caption, file);
                // The row comes before the import because importFile() writes into the row's own
                // file; if that fails the row is taken out again.
                TAudioItem* item = m_list->addItem(caption, m_list->folder() / "sound.mp3");
                if (item->importFile(wav))
                    item->startDurationTimer();
                else
                    m_list->dropItem(item);
            }
            // A take left behind would keep the next recording from starting.
            std::error_code ec;
            // The error_code form does not throw when the preview left no file.
            fs::remove(wav, ec);
            setBusy(false);
            if (m_list->hasItems() && m_list->onAdded)
                m_list->onAdded();
            return;
        }
    }
    m_list->addRecording();
    if (m_list->onAdded)
        m_list->onAdded();
}

void TAudioFrame::textToSpeechClick() {
    TAudioListServices& services = audioListServices();
    if (!m_list || !services.speakScript)
        return;
    m_list->stopAll();
    std::string script;
    setBusy(true);
    // The collection folder holds the user's own sounds, so in that mode the spoken WAV is written
    // to the scratch folder instead.
    const fs::path folder =
        m_list->mode() == TAudioListMode::Collection ? audioScratchFolder() : m_list->folder();
    const bool spoken = services.speakScript(this, folder, script);
    if (spoken && m_list->addFromFile(folder / "script.wav", QString::fromStdString(script))) {
        // addFromFile() reports just success or failure, so the row to caption is found through
        // the selection.
        const int selected = m_list->getSelectedIndex();
        if (selected >= 0)
            m_list->item(selected)->setCaption(QString::fromStdString(script));
    }
    setBusy(false);
    if (spoken && m_list->onAdded)
        m_list->onAdded();
}

void TAudioFrame::importClick() {
    if (!m_list)
        return;
    m_list->stopAll();
    TAudioListServices& services = audioListServices();
    // Background mode takes one file at a time; the other modes accept several.
    const bool multiple = m_list->mode() != TAudioListMode::Background;
    setBusy(true);
    QStringList files;
    if (services.chooseSources)
        files = services.chooseSources(this, multiple);
    else if (multiple)
        files = QFileDialog::getOpenFileNames(this, tr("Import"), QString(), tr(kAudioFilter));
    else
        files = QStringList{
            QFileDialog::getOpenFileName(this, tr("Import"), QString(), tr(kAudioFilter))};
    // A cancelled single-file dialog gives a list holding one empty string; dropping it leaves
    // nothing for the loop to add.
    files.removeAll(QString());
    for (const QString& file : files)
        m_list->addFromFile(file.toStdString(), QString());
    setBusy(false);
    if (m_list->hasItems() && m_list->onAdded)
        m_list->onAdded();
}

void TAudioFrame::audioCollectionClick() {
    if (!m_list)
        return;
    m_list->stopAll();
    TAudioListServices& services = audioListServices();
    setBusy(true);
    // An empty path means nothing was picked, and the steps below are then skipped.
    const fs::path file = services.pickFromCollection
                              ? services.pickFromCollection(this)
                              : TACForm::execute(audioCollectionFolder(), this);
    bool added = false;
    if (!file.empty())
        added = m_list->addFromFile(file, QString());
    setBusy(false);
    if (!file.empty() && m_list->onAdded)
        m_list->onAdded();
    (void)added;
}

void TAudioFrame::removeClick() {
    // The permission is tested at the click as well as through the button's state.
    if (!m_list || !m_removeAllowed)
        return;
    setBusy(true);
    m_list->removeSelected();
    setBusy(false);
}

void TAudioFrame::mousePressEvent(QMouseEvent* event) {
    if (m_list)
        m_list->stopAll();
    TFrame::mousePressEvent(event);
}

void TAudioFrame::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A common wheel notch of 120 moves the bar by 30 units. nearbyint() normally rounds halves to
    // even, so a fine delta of 10 gives 2.5 and moves 2; setValue() keeps the result in range.
    m_vRangeBar->setValue(m_vRangeBar->value() - int(std::nearbyint(delta / 4.0)));
    event->accept();
}

bool TAudioFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && m_list)
        m_list->stopAll();
    // The press is observed, not consumed, so the watched widget still gets it.
    return TFrame::eventFilter(watched, event);
}

} // namespace sc
