// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_item.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "common/wav_mp4_utils.h"
#include "model/audio_clip.h"
#include "model/audio_event.h"
#include "model/slide.h"
#include "platform/audio_inputs.h"
#include "platform/audio_output.h"
#include "recording/audio_player.h"
#include "recording/sound_recorder.h"
#include "recording/ui/audio_collection_form.h"
#include "recording/ui/audio_editor_form.h"
#include "recording/ui/audio_list.h"
#include "recording/wave_to_mp3.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstring>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Implements one row of the sound list: TAudioItem holds the file, caption, clip and selection,
// and TAudioItemFrame shows them and plays, records, edits or replaces the sound. setPlaying() and
// setRecording() switch the row's state and ignore a call that changes nothing, so other methods
// call them freely to bring the row to rest. While either state is on, the play button and the
// progress or level strip sit in a modal window over the row, and they return when it ends. Player
// and recorder reports come from callbacks and are queued to the row. New sound enters through
// importFile(), after which the clip or the duration text is refreshed.
constexpr int kToolsWidth = 104;
// The alpha byte is zero, but QColor built from a QRgb ignores alpha and is opaque. Used as a raw
// ARGB pixel this value would be invisible.
constexpr QRgb kDarkRed = 0x800000; // the colour value 128

// The callers here pass 0, 1 or 2; any number other than 0 and 1 draws the down arrow.
QImage rowGlyph(int kind) {
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 50));
    switch (kind) {
    case 0: { // play
        const QPointF tri[] = {{2, 1}, {11, 6}, {2, 11}};
        p.drawPolygon(tri, 3);
        break;
    }
    case 1: // stop
        p.drawRect(QRectF(2, 2, 8, 8));
        break;
    default: { // replace: a down arrow
        const QPointF tri[] = {{1, 4}, {11, 4}, {6, 10}};
        p.drawPolygon(tri, 3);
        break;
    }
    }
    return image;
}

QIcon glyphIcon(int kind) {
    return QIcon(QPixmap::fromImage(rowGlyph(kind)));
}

// A file that is missing or cannot be removed is passed over without a throw or a message.
void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace

// ---- TAudioItem ------------------------------------------------------------------------

TAudioItem::TAudioItem(TAudioList& list, QWidget* strip) : m_list(list) {
    // The row reads the item's fields: they stand first.
    m_row = new TAudioItemFrame(*this, strip);
}

// The item deletes its row although the strip is the row's Qt parent, so items must go before the
// strip does. The row's destructor ends playing and recording.
TAudioItem::~TAudioItem() {
    delete m_row;
}

// The scene clip wins when both are set. Null means the sound has no clip, and callers then work
// on the file alone.
TKAudioClip* TAudioItem::clip() const {
    if (m_sceneClip)
        return m_sceneClip;
    return m_eventClip;
}

// Removes the file on disk but leaves m_file set, so the item still names it.
void TAudioItem::deleteFile() {
    if (!m_file.empty())
        removeQuietly(m_file);
}

void TAudioItem::setCaption(const QString& caption) {
    QString text = caption;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    // Compared after the first letter is raised, so "intro" on a row already called "Intro" counts
    // as unchanged. The clip is renamed, and clipsChanged() called, just when the clip's name
    // differs too; the row's label is redrawn in either case.
    const bool changed = text != m_caption;
    m_caption = text;
    if (TKAudioClip* c = clip(); c && changed && c->name() != text.toStdString()) {
        c->setName(text.toStdString());
        m_list.clipsChanged();
    }
    m_row->showCaption(m_caption);
}

void TAudioItem::setDurationText(const QString& text) {
    m_durationText = text;
    m_row->m_lbTime->setText(text);
}

void TAudioItem::startDurationTimer() {
    m_row->m_timerTime->start();
}

void TAudioItem::refreshDuration() {
    // A file whose duration cannot be read is shown with a duration of zero.
    const Result<int64_t> ms = getMP3Duration(m_file);
    setDurationText(audioDurationText(ms ? *ms : 0));
}

void TAudioItem::setActive(bool selected) {
    m_selected = selected;
    if (selected) {
        // Keeps one row selected. The call below passes false and so skips this loop, which means
        // the recursion goes one level deep.
        for (int i = 0; i < m_list.count(); ++i) {
            TAudioItem* other = m_list.item(i);
            if (other == this || !other->m_selected)
                continue;
            other->m_row->setEditingCaption(false);
            other->m_row->setPlaying(false);
            // Ends the other row's take. If that take fails, its row is dropped through a zero
            // timer, so finishRecording() does not shorten the list this loop is walking.
            other->m_row->setRecording(false);
            other->setActive(false);
        }
    }
    if (TKAudioClip* c = clip())
        c->setSelected(selected);
    m_row->showSelected(selected);
    // Called last, when the old row is deselected and this one already shows as selected.
    if (selected && onSelect)
        onSelect();
}

bool TAudioItem::importFile(const fs::path& source) {
    // The item's own file is the target of the conversion, so it must be named before a sound can
    // be brought in.
    if (m_file.empty())
        return false;
    m_list.frame().setBusy(true);
    const TClipImport result = importToClip(source, m_file);
    m_list.frame().setBusy(false);
    // Every result other than Done is reported as failure; the caller decides whether the row
    // stays.
    return result == TClipImport::Done;
}

void TAudioItem::refreshAfterEdit() {
    // With a clip the list has to refresh the timeline side too; without one, reading the duration
    // again is enough.
    if (clip())
        m_list.refreshClip(*this);
    else
        startDurationTimer();
}

// ---- TAudioItemFrame -------------------------------------------------------------------

TAudioItemFrame::TAudioItemFrame(TAudioItem& item, QWidget* strip) : QWidget(strip), m_item(item) {
    setObjectName(QStringLiteral("AudioItemFrame"));
    // Without a strip the row falls back to a width of 224.
    resize(strip ? strip->width() : 224, kHeight);
    setAutoFillBackground(true);

    m_btPlay = new QToolButton(this);
    m_btPlay->setObjectName(QStringLiteral("btPlay"));
    m_btPlay->setToolTip(tr("Play"));
    m_btPlay->setIcon(glyphIcon(0));
    m_btPlay->setAutoRaise(true);
    connect(m_btPlay, &QToolButton::clicked, this, &TAudioItemFrame::play);

    m_lbCaption = new QLabel(this);
    m_lbCaption->setObjectName(QStringLiteral("lbCaption"));
    m_edCaption = new QLineEdit(this);
    m_edCaption->setObjectName(QStringLiteral("edCaption"));
    m_edCaption->setMaxLength(25);
    // Typed and pasted text alike: captions may become file names.
    m_edCaption->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^/\\\\:*?\"<>|\\x00-\\x1f]*")), m_edCaption));
    m_edCaption->hide();
    // Enter closes the editor, and closing is what stores the text.
    connect(m_edCaption, &QLineEdit::returnPressed, this, [this] { setEditingCaption(false); });

    m_pPlay = new QWidget(this);
    m_pPlay->setObjectName(QStringLiteral("pPlay"));
    m_pPlay->setAutoFillBackground(true);
    QPalette outline = m_pPlay->palette();
    outline.setColor(QPalette::Window, QColor(120, 120, 120));
    m_pPlay->setPalette(outline);
    m_shPlay = new QWidget(m_pPlay);
    m_shPlay->setObjectName(QStringLiteral("shPlay"));
    m_shPlay->setAutoFillBackground(true);
    QPalette bar = m_shPlay->palette();
    bar.setColor(QPalette::Window, QColor(55, 155, 255));
    m_shPlay->setPalette(bar);
    m_pPlay->hide();
    // Both need the filter: the blue bar covers part of the outline, and a press on it is
    // delivered to the bar first.
    m_pPlay->installEventFilter(this);
    m_shPlay->installEventFilter(this);

    m_pRecord = new QWidget(this);
    m_pRecord->setObjectName(QStringLiteral("pRecord"));
    m_vuMeter = new QProgressBar(m_pRecord);
    m_vuMeter->setObjectName(QStringLiteral("VUMeter"));
    m_vuMeter->setRange(0, 100);
    m_vuMeter->setTextVisible(false);
    m_pRecord->hide();

    m_pTools = new QWidget(this);
    m_pTools->setObjectName(QStringLiteral("pTools"));
    m_pTools->setAutoFillBackground(true);
    m_lbTime = new QLabel(QStringLiteral("00:00:000"), m_pTools);
    m_lbTime->setObjectName(QStringLiteral("lbTime"));
    m_lbTime->setGeometry(0, 4, 58, 17);
    m_btReplace = new QToolButton(m_pTools);
    m_btReplace->setObjectName(QStringLiteral("btReplace"));
    m_btReplace->setToolTip(tr("Replace"));
    m_btReplace->setIcon(glyphIcon(2));
    m_btReplace->setAutoRaise(true);
    m_btReplace->setGeometry(60, 1, 22, 22);
    m_btEdit = new QToolButton(m_pTools);
    m_btEdit->setObjectName(QStringLiteral("btEdit"));
    m_btEdit->setText(tr("Edit"));
    m_btEdit->setToolTip(tr("Edit"));
    m_btEdit->setAutoRaise(true);
    m_btEdit->setGeometry(82, 1, 22, 22);
    connect(m_btEdit, &QToolButton::clicked, this, &TAudioItemFrame::edit);

    m_ppmReplace = new QMenu(this);
    m_ppmReplace->setObjectName(QStringLiteral("ppmReplace"));
    m_itRecord = m_ppmReplace->addAction(tr("Record"), this, &TAudioItemFrame::recordClick);
    m_itSpeech =
        m_ppmReplace->addAction(tr("Text-To-Speech"), this, &TAudioItemFrame::textToSpeechClick);
    m_ppmReplace->addSeparator();
    m_ppmReplace->addAction(tr("Import"), this, &TAudioItemFrame::importClick);
    m_itCollection = m_ppmReplace->addAction(tr("Audio Collection"), this,
                                             &TAudioItemFrame::audioCollectionClick);
    m_ppmReplace->addSeparator();
    m_ppmReplace->addAction(tr("Save"), this, &TAudioItemFrame::saveClick);
    // removeAction() takes the entry out of the menu without deleting it, so m_itCollection still
    // points to a live action.
    if (m_item.list().mode() == TAudioListMode::Collection)
        m_ppmReplace->removeAction(m_itCollection);
    connect(m_ppmReplace, &QMenu::aboutToShow, this, &TAudioItemFrame::updateMenu);
    // Connected to pressed, so the menu opens as the mouse button goes down. The row is brought to
    // rest first because the menu's commands work on its file.
    connect(m_btReplace, &QToolButton::pressed, this, [this] {
        setEditingCaption(false);
        setPlaying(false);
        setRecording(false);
        updateMenu();
        m_ppmReplace->popup(m_btReplace->mapToGlobal(QPoint(0, m_btReplace->height())));
    });

    m_timerTime = new QTimer(this);
    // Single shot with a 50 ms delay: starting it again before it fires restarts the wait, so
    // several requests in a row lead to one reading of the file.
    m_timerTime->setSingleShot(true);
    m_timerTime->setInterval(50);
    connect(m_timerTime, &QTimer::timeout, this, [this] { m_item.refreshDuration(); });

    for (QWidget* w :
         {static_cast<QWidget*>(m_lbCaption), m_pTools, static_cast<QWidget*>(m_lbTime)})
        w->installEventFilter(this);
    // Geometry comes first because showSelected() cuts the caption to the label's width.
    layoutRow();
    showSelected(false);
}

TAudioItemFrame::~TAudioItemFrame() {
    // The player's and the recorder's threads end before the row goes.
    m_playing = true;
    setPlaying(false);
    // The recorder is stopped directly, not through setRecording(false), which would import the
    // take and might schedule a drop for an item that is being destroyed.
    if (m_recorder)
        (void)m_recorder->stop();
    m_recorder.reset();
    // setPlaying(false) has by now brought the button and strips home and cleared this pointer;
    // deleting null does nothing.
    delete m_playerWindow.data();
}

int TAudioItemFrame::progressWidth() const {
    return m_shPlay->width();
}

void TAudioItemFrame::layoutRow() {
    const int w = width();
    m_pTools->setGeometry(w - kToolsWidth, 0, kToolsWidth, kHeight);
    // While the player window is open the button and a strip belong to its panel. The parent tests
    // here leave them where they were put.
    if (m_btPlay->parentWidget() == this)
        m_btPlay->setGeometry(2, 1, 22, 22);
    // For a row 224 wide the tools start at 120, right is 118 and the caption gets 118 - 26 = 92
    // pixels. The floor of 10 keeps a very narrow row from giving a negative width.
    const int left = 26, right = w - kToolsWidth - 2;
    m_lbCaption->setGeometry(left, 0, std::max(right - left, 10), kHeight);
    m_edCaption->setGeometry(left, 2, std::max(right - left, 10), kHeight - 4);
    if (m_pPlay->parentWidget() == this)
        m_pPlay->setGeometry(left, 7, std::max(right - left, 10), 11);
    if (m_pRecord->parentWidget() == this)
        m_pRecord->setGeometry(left, 5, std::max(right - left, 10), 15);
    m_vuMeter->setGeometry(0, 0, m_pRecord->width(), m_pRecord->height());
    // The width is kept because it is the playing progress; just the height follows the outline.
    m_shPlay->setGeometry(1, 1, m_shPlay->width(), m_pPlay->height() - 2);
    showCaption(m_item.caption());
}

void TAudioItemFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow();
}

void TAudioItemFrame::showSelected(bool selected) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 selected ? palette().color(QPalette::Button) : QColor(Qt::white));
    setPalette(pal);
    m_pTools->setPalette(pal);
    const QColor text = selected ? QColor(kDarkRed) : QColor(Qt::black);
    for (QLabel* label : {m_lbCaption, m_lbTime}) {
        QPalette lp = label->palette();
        // The time stays red while a take is running, whether or not the row is selected.
        lp.setColor(QPalette::WindowText,
                    m_recording && label == m_lbTime ? QColor(Qt::red) : text);
        label->setPalette(lp);
    }
    // The button also stops, so it stays visible on a deselected row that is still playing or
    // recording.
    m_btPlay->setVisible(selected || m_playing || m_recording);
    m_btEdit->setVisible(selected);
    m_btReplace->setVisible(selected);
    showCaption(m_item.caption());
}

void TAudioItemFrame::showCaption(const QString& caption) {
    const QFontMetrics metrics(m_lbCaption->font());
    const int room = m_lbCaption->width();
    QString shown = caption;
    QString hint = tr("Double click to edit");
    if (metrics.horizontalAdvance(caption) > room) {
        QString prefix = caption;
        // Drops one character at a time until the text with its dots fits. An empty prefix ends
        // the loop, so a very narrow label shows just the dots. The full caption then goes into
        // the tooltip.
        while (!prefix.isEmpty() &&
               metrics.horizontalAdvance(prefix + QStringLiteral("...")) > room)
            prefix.chop(1);
        shown = prefix + QStringLiteral("...");
        hint = caption + QStringLiteral("\r\n") + hint;
    }
    m_lbCaption->setText(shown);
    m_lbCaption->setToolTip(m_item.selected() ? hint : QString());
}

void TAudioItemFrame::updateMenu() {
    const TAudioListServices& services = audioListServices();
    m_itRecord->setEnabled(services.hasInputDevice ? services.hasInputDevice()
                                                   : !audioInputs().deviceNames().empty());
    m_itSpeech->setEnabled(bool(services.speakScript));
    m_itSpeech->setText(services.speakScript
                            ? tr("Text-To-Speech")
                            : tr("Text-To-Speech (not available in this version)"));
}

// ---- caption ---------------------------------------------------------------------------

void TAudioItemFrame::setEditingCaption(bool editing) {
    // Many paths close the editor without asking whether it is open. Without this test they would
    // read old text from the hidden field and could rename the sound with it.
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (editing) {
        m_edCaption->setText(m_item.caption());
        m_edCaption->show();
        m_edCaption->selectAll();
        m_edCaption->setFocus();
        m_lbCaption->hide();
        return;
    }
    const QString text = m_edCaption->text();
    TAudioList& list = m_item.list();
    // Blank text and a change of case alone, such as "rain" to "RAIN", leave the caption as it
    // was.
    if (!text.isEmpty() && text.compare(m_item.caption(), Qt::CaseInsensitive) != 0) {
        if (list.mode() == TAudioListMode::Collection) {
            // In a collection the caption is the file's name: "Bells" typed on a row whose file is
            // old.mp3 gives Bells.mp3 in the same list folder.
            const fs::path target =
                list.folder() / (text.toStdString() + m_item.file().extension().string());
            std::error_code ec;
            // A caption already in the list, an unsuitable one or an existing file is refused with
            // a beep, and the old name stays.
            if (list.findByCaption(text) >= 0 || !isSafeCaption(text) || fs::exists(target, ec)) {
                QApplication::beep();
            } else {
                fs::rename(m_item.file(), target, ec);
                // The item changes after the rename has worked, so a failed rename leaves file and
                // caption as they were.
                if (!ec) {
                    m_item.setFileName(target);
                    m_item.setCaption(text);
                }
            }
        } else {
            m_item.setCaption(text);
        }
    }
    m_edCaption->hide();
    m_lbCaption->show();
}

// ---- playing ---------------------------------------------------------------------------

void TAudioItemFrame::setPlaying(bool playing) {
    if (playing == m_playing)
        return;
    if (playing) {
        std::error_code ec;
        // With no file to play the row stays idle, without a message.
        if (!fs::is_regular_file(m_item.file(), ec))
            return;
        const TAudioListServices& services = audioListServices();
        m_player = std::make_unique<KAudioPlayer>(services.output ? services.output()
                                                                  : createAudioOutput());
        // The player is released before the message box, which runs its own event loop, so nothing
        // handled meanwhile finds a half-opened player. m_playing is still false at this point.
        const auto refused = [this](const Status& why) {
            m_player.reset();
            TMessageBoxEx::show(
                tr("The sound cannot be played: %1").arg(QString::fromStdString(why.message())),
                kMbOk, kMbIconError);
        };
        if (Status opened = m_player->open(m_item.file()); !opened) {
            refused(opened);
            return;
        }
        // Lets seekAt() work at once; the first position report replaces it with the reported
        // total.
        m_length = m_player->dataSize();
        const Status started = m_player->play([this](int64_t position, int64_t total) {
            // The output's thread: the row is told through its own queue.
            QMetaObject::invokeMethod(
                this, [this, position, total] { onPosition(position, total); },
                Qt::QueuedConnection);
        });
        if (!started) {
            m_player->close();
            refused(started);
            return;
        }
        // Reports posted since play() are still waiting in the queue, as this method has not gone
        // back to the event loop, so onPosition() will find the flag set.
        m_playing = true;
        m_btPlay->setToolTip(tr("Stop"));
        m_btPlay->setIcon(glyphIcon(1));
        m_shPlay->resize(0, m_shPlay->height());
        m_pPlay->show();
        showInPlayerWindow(m_pPlay);
        return;
    }
    // Cleared before the player closes: reports still in the queue are then ignored, and
    // closePlayerWindow() reads the flag to leave the strip hidden.
    m_playing = false;
    if (m_player) {
        m_player->close();
        m_player.reset();
    }
    m_btPlay->setToolTip(tr("Play"));
    m_btPlay->setIcon(glyphIcon(0));
    m_pPlay->hide();
    closePlayerWindow();
}

void TAudioItemFrame::onPosition(int64_t position, int64_t total) {
    if (!m_playing)
        return;
    // The pair -1, -1 marks the end of the sound and brings the row back to idle.
    if (position == -1 && total == -1) {
        setPlaying(false);
        return;
    }
    m_length = total;
    const int outline = m_pPlay->width();
    // The bar grows inside a border of one pixel at either side. With an outline of 92, position
    // 500 of 1000 gives 500 * 90 / 1000 = 45. A total of zero gives an empty bar instead of a
    // division by zero.
    const int w = total > 0 ? int(position * (outline - 2) / total) : 0;
    m_shPlay->resize(std::clamp(w, 0, std::max(outline - 2, 0)), m_shPlay->height());
}

void TAudioItemFrame::seekAt(int x) {
    if (!m_player || !m_playing || m_pPlay->width() <= 0)
        return;
    // Turns a pixel into a position, multiplying in 64 bits so long sounds do not overflow. With a
    // width of 92 and a length of 1000, x = 44 gives 46 * 1000 / 92 = 500.
    m_player->seek(int64_t(x + 2) * m_length / m_pPlay->width());
}

void TAudioItemFrame::play() {
    // The button is one switch for the row: it stops playing, or stops recording, or starts
    // playing when neither is on.
    setEditingCaption(false);
    if (m_playing)
        setPlaying(false);
    else if (m_recording)
        setRecording(false);
    else
        setPlaying(true);
}

// ---- the player window -----------------------------------------------------------------

void TAudioItemFrame::showInPlayerWindow(QWidget* strip) {
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("PlayerWindow"));
    // The window holds widgets borrowed from the row, so a close must not delete it before
    // closePlayerWindow() has taken them back.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // While the sound runs, input to the rest of the application is blocked, so the row cannot be
    // changed under it.
    window->setWindowModality(Qt::ApplicationModal);
    window->setAutoFillBackground(true);
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(58, 58, 58));
    window->setPalette(dark);
    auto* panel = new QWidget(window);
    panel->setAutoFillBackground(true);
    const QPoint at = mapToGlobal(QPoint(0, 0)) - QPoint(8, 8);
    const int w = strip->geometry().right() + 10, h = kHeight + 4;
    window->setGeometry(at.x(), at.y(), w, h);
    panel->setGeometry(2, 2, w - 4, h - 4);
    // Read before setParent(), which moves a widget to the corner of its new parent. It also hides
    // the widget, hence the show() calls below.
    const QRect playAt = m_btPlay->geometry(), stripAt = strip->geometry();
    m_btPlay->setParent(panel);
    // The window starts 8 pixels up and left of the row, the panel is 2 further in and this adds
    // 6, so the button and strip appear at the same place on screen as in the row.
    m_btPlay->setGeometry(playAt.translated(6, 6));
    m_btPlay->show();
    strip->setParent(panel);
    strip->setGeometry(stripAt.translated(6, 6));
    strip->show();
    window->installEventFilter(this);
    panel->installEventFilter(this);
    // Set before show(), so that eventFilter() recognises the window's first events.
    m_playerWindow = window;
    window->show();
}

void TAudioItemFrame::closePlayerWindow() {
    QWidget* window = m_playerWindow.data();
    if (!window)
        return;
    // Cleared first, so a nested call returns at the test above and the filter no longer treats
    // the window as active.
    m_playerWindow = nullptr;
    for (QWidget* w : {static_cast<QWidget*>(m_btPlay), m_pPlay, m_pRecord}) {
        // The callers clear their flag before they come here, so the strip that was in use ends
        // hidden. The button is shown for now, and showSelected() below settles whether it stays.
        const bool shown = w == m_btPlay || (w == m_pPlay ? m_playing : m_recording);
        w->setParent(this);
        w->setVisible(shown);
    }
    window->hide();
    // The stop may come from an event of this very window, so it is deleted later and not while
    // that event is being handled.
    window->deleteLater();
    layoutRow();
    showSelected(m_item.selected());
}

bool TAudioItemFrame::eventFilter(QObject* watched, QEvent* event) {
    // Covers the window and its panel. The strip's parent is the panel, not the window, so a press
    // on the progress bar passes on to the seek branch below.
    if (watched == m_playerWindow.data() ||
        (m_playerWindow && watched->parent() == m_playerWindow)) {
        if (event->type() == QEvent::Close) {
            // Refusing the close leaves stopping as the way out; otherwise the button and strip
            // would be left inside a hidden window.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier))
                return true;
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Space) {
                m_item.list().stopAll();
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            m_item.list().stopAll();
            return true;
        }
        return false;
    }
    if ((watched == m_pPlay || watched == m_shPlay) && event->type() == QEvent::MouseButtonPress) {
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        seekAt(watched == m_pPlay ? x : x - 2);
        // Consumed on purpose: an ignored press travels up to the panel, where this filter would
        // stop the sound instead of seeking.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == m_lbCaption || watched == m_pTools || watched == m_lbTime)) {
        pressed(watched == m_lbCaption);
        // Left to go on to the widget, so a second click can still arrive as the double click that
        // opens the editor.
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_lbCaption) {
        setEditingCaption(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TAudioItemFrame::mousePressEvent(QMouseEvent* event) {
    pressed(false);
    QWidget::mousePressEvent(event);
}

void TAudioItemFrame::pressed(bool onLabel) {
    m_item.setActive(true);
    // A press reported by the caption label does not close an open editor here; a press elsewhere
    // on the row stores the text.
    if (!onLabel)
        setEditingCaption(false);
    setPlaying(false);
    setRecording(false);
    TAudioList& list = m_item.list();
    if (list.mode() == TAudioListMode::Scene || list.mode() == TAudioListMode::Event) {
        // A clip not yet on the timeline has no place to show.
        TKAudioClip* clip = m_item.clip();
        if (clip && list.isPlaced(m_item))
            list.movePlayhead(clip->startFrame());
        list.sceneLengthChanged();
    }
}

// ---- recording -------------------------------------------------------------------------

namespace {

fs::path recordingFile(const TAudioList& list) {
    // The collection folder is the user's gallery: the take goes elsewhere.
    if (list.mode() == TAudioListMode::Collection)
        return audioScratchFolder() / "rec.wav";
    return list.folder() / "rec.wav";
}

} // namespace

// Starting sets up a new recorder and shows the level strip in the player window. Stopping ends
// the recorder, closes the window and leaves the take to finishRecording(). A start that fails
// leaves m_recording false.
void TAudioItemFrame::setRecording(bool recording) {
    if (recording == m_recording)
        return;
    TAudioList& list = m_item.list();
    if (recording) {
        const TAudioListServices& services = audioListServices();
        m_recorder = services.capture ? std::make_unique<TMFAudioRecorder>(services.capture)
                                      : std::make_unique<TMFAudioRecorder>();
        m_recorder->setParams(kSoundModeMicrophone, 22050, recordingFile(list));
        m_recorder->setInputName(microphoneSourceName(programSettings().recordingDevice()));
        // The report is queued with the row as its context, and one still waiting after a stop is
        // dropped by the m_recording test, so the duration text is not overwritten.
        m_recorder->setOnLevel([this](int level, int positionMs) {
            QMetaObject::invokeMethod(
                this,
                [this, level, positionMs] {
                    if (!m_recording)
                        return;
                    m_vuMeter->setValue(level);
                    m_lbTime->setText(audioDurationText(positionMs));
                },
                Qt::QueuedConnection);
        });
        if (Status started = m_recorder->start(); !started) {
            const QString why = QString::fromStdString(started.message());
            // Released before the message box opens, for the same reason as the player in
            // setPlaying().
            m_recorder.reset();
            TMessageBoxEx::show(tr("The sound cannot be recorded: %1").arg(why), kMbOk,
                                kMbIconError);
            // A row with no sound yet has nothing to show and is dropped; one with an earlier
            // sound keeps it. The zero timer lets this method return before the row is destroyed,
            // and the list is looked up again because it may have been closed by then.
            if (m_item.file().empty() || !fs::exists(m_item.file()))
                QTimer::singleShot(0, &list.frame(), [frame = &list.frame(), item = &m_item] {
                    if (frame->list())
                        frame->list()->dropItem(item);
                });
            return;
        }
        m_recording = true;
        m_btPlay->setToolTip(tr("Stop"));
        m_btPlay->setIcon(glyphIcon(1));
        m_vuMeter->setValue(0);
        m_pRecord->show();
        showSelected(m_item.selected());
        showInPlayerWindow(m_pRecord);
        return;
    }
    // Cleared first, so late level reports are ignored and closePlayerWindow() leaves the level
    // strip hidden.
    m_recording = false;
    m_vuMeter->setValue(0);
    if (m_recorder) {
        // What was recorded before a failure is still taken below.
        if (Status stopped = m_recorder->stop(); !stopped)
            TMessageBoxEx::show(tr("The recording could not be finished: %1")
                                    .arg(QString::fromStdString(stopped.message())),
                                kMbOk, kMbIconError);
        // The recorder is stopped and gone before finishRecording() reads the WAV file it was
        // writing.
        m_recorder.reset();
    }
    m_btPlay->setToolTip(tr("Play"));
    m_btPlay->setIcon(glyphIcon(0));
    m_pRecord->hide();
    closePlayerWindow();
    finishRecording();
}

void TAudioItemFrame::finishRecording() {
    TAudioList& list = m_item.list();
    // Worked out from the list's mode by the same function that gave the recorder its target, so
    // both ends name the same file.
    const fs::path take = recordingFile(list);
    bool keep = true;
    switch (list.mode()) {
    case TAudioListMode::Scene:
    case TAudioListMode::Event:
        // Recording again over a placed clip: if the import fails, the clip and the row stay,
        // since keep is still true.
        if (m_item.clip() && list.isPlaced(m_item)) {
            if (m_item.importFile(take))
                list.refreshClip(m_item);
        } else {
            if (!m_item.clip())
                list.createClipFor(m_item, "Voice Over");
            // The && leaves a take that could not be imported uncommitted, and a failure of either
            // step drops the new row.
            keep = m_item.importFile(take) && list.commitClip(m_item);
        }
        break;
    case TAudioListMode::Background:
        m_item.setFileName(list.folder() / "sound.mp3");
        // A failed import still keeps the row when an earlier sound is there to fall back on.
        keep = m_item.importFile(take) || fs::exists(m_item.file());
        m_item.startDurationTimer();
        break;
    case TAudioListMode::Collection:
        keep = m_item.importFile(take) || fs::exists(m_item.file());
        m_item.startDurationTimer();
        break;
    }
    // The take goes whatever the outcome, since the next recording uses the same file name.
    removeQuietly(take);
    if (!keep) {
        // Dropped once the caller has left this row.
        TAudioItem* item = &m_item;
        QTimer::singleShot(0, &list.frame(), [frame = &list.frame(), item] {
            if (frame->list())
                frame->list()->dropItem(item);
        });
    }
}

// ---- commands --------------------------------------------------------------------------

void TAudioItemFrame::edit() {
    // Editing, playing and recording end first, so the editor opens a file that this row is no
    // longer using and that already holds the last take.
    setEditingCaption(false);
    setPlaying(false);
    setRecording(false);
    TAudioListServices& services = audioListServices();
    TAudioList& list = m_item.list();
    list.frame().setBusy(true);
    const bool saved = services.editAudio ? services.editAudio(m_item.file(), window())
                                          : TAEForm::execute(m_item.file(), list.folder(),
                                                             programSettings(), window());
    list.frame().setBusy(false);
    // A cancelled edit changes nothing, so the clip and duration are left alone.
    if (saved)
        m_item.refreshAfterEdit();
}

void TAudioItemFrame::recordClick() {
    TAudioList& list = m_item.list();
    TAudioListServices& services = audioListServices();
    if (list.mode() == TAudioListMode::Background && services.previewWithNarration &&
        list.project()) {
        const int answer = TMessageBoxEx::showWithDontAsk(
            tr("Would you like to preview the movie during background audio recording ?"), kMbYesNo,
            kMbIconQuestion, DontAsk::PreviewDuringAudioRecording);
        if (answer == kIdYes) {
            list.frame().setBusy(true);
            const fs::path wav = list.folder() / "rec.wav";
            if (services.previewWithNarration(*list.project(), wav)) {
                // Named before the import, because importFile() gives up on an item without a
                // target file.
                m_item.setFileName(list.folder() / "sound.mp3");
                m_item.importFile(wav);
                m_item.startDurationTimer();
            }
            removeQuietly(wav);
            list.frame().setBusy(false);
            return;
        }
    }
    // The present sound stays in place while the take is made; it is replaced when the recording
    // stops and is imported.
    setRecording(true);
}

void TAudioItemFrame::textToSpeechClick() {
    TAudioListServices& services = audioListServices();
    if (!services.speakScript)
        return;
    TAudioList& list = m_item.list();
    // Goes in as the caption, may be changed by the service, and comes back as the new caption
    // once the speech has been imported.
    std::string script = m_item.caption().toStdString();
    const fs::path folder =
        list.mode() == TAudioListMode::Collection ? audioScratchFolder() : list.folder();
    list.frame().setBusy(true);
    const bool spoken = services.speakScript(window(), folder, script);
    // Relies on the service leaving its result as script.wav in the folder it was given.
    if (spoken && m_item.importFile(folder / "script.wav")) {
        m_item.setCaption(QString::fromStdString(script));
        m_item.refreshAfterEdit();
    }
    list.frame().setBusy(false);
}

void TAudioItemFrame::importClick() {
    TAudioListServices& services = audioListServices();
    TAudioList& list = m_item.list();
    list.frame().setBusy(true);
    QString file;
    if (services.chooseSources) {
        // A replacement is one sound, so multiple choice is switched off and the first name is
        // taken; an empty list counts as a cancel.
        const QStringList files = services.chooseSources(window(), false);
        file = files.isEmpty() ? QString() : files.first();
    } else {
        file = QFileDialog::getOpenFileName(
            window(), tr("Import"), QString(),
            tr("All (*.wav *.mp3);;Wav File (*.wav);;MP3 File (*.mp3)"));
    }
    if (!file.isEmpty() && m_item.importFile(file.toStdString()))
        m_item.refreshAfterEdit();
    list.frame().setBusy(false);
}

void TAudioItemFrame::audioCollectionClick() {
    TAudioListServices& services = audioListServices();
    TAudioList& list = m_item.list();
    list.frame().setBusy(true);
    const fs::path file = services.pickFromCollection
                              ? services.pickFromCollection(window())
                              : TACForm::execute(audioCollectionFolder(), window());
    if (!file.empty() && m_item.importFile(file)) {
        const QString name = QString::fromStdString(file.stem().string()).toLower();
        if (TKAudioClip* clip = m_item.clip()) {
            // The caption follows the name the clip was really given, which may differ from the
            // file's name when that is already in use.
            m_item.setCaption(QString::fromStdString(clip->setUniqueName(name.toStdString())));
            m_item.refreshAfterEdit();
        } else {
            // For a file "Soft Rain.mp3" name is "soft rain", and setCaption() raises the first
            // letter to give "Soft rain". In other modes a row without a clip keeps its caption.
            if (list.mode() == TAudioListMode::Background)
                m_item.setCaption(name);
            m_item.startDurationTimer();
        }
    }
    list.frame().setBusy(false);
}

void TAudioItemFrame::saveClick() {
    TAudioListServices& services = audioListServices();
    TAudioList& list = m_item.list();
    list.frame().setBusy(true);
    const QString target =
        services.chooseSaveFile
            ? services.chooseSaveFile(window())
            : QFileDialog::getSaveFileName(window(), tr("Save"), QString(), tr("MP3 Files(*.mp3)"));
    list.frame().setBusy(false);
    if (target.isEmpty())
        return;
    QString path = target;
    // "song" becomes "song.mp3", while a name that already has a suffix is used as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mp3");
    std::error_code ec;
    // Without overwrite_existing the copy would fail on an existing target. Errors come back in
    // ec, so a full or read-only disk leads to the message below and not to an exception.
    fs::copy_file(m_item.file(), path.toStdString(), fs::copy_options::overwrite_existing, ec);
    if (ec)
        TMessageBoxEx::show(
            tr("The sound cannot be saved: %1").arg(QString::fromStdString(ec.message())), kMbOk,
            kMbIconError);
}

} // namespace sc
