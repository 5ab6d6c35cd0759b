// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_list.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "model/audio_clip.h"
#include "model/audio_event.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "platform/audio_inputs.h"
#include "platform/audio_output.h"
#include "platform/user_folders.h"
#include "recording/ui/audio_collection_form.h"
#include "recording/ui/audio_editor_form.h"
#include "recording/ui/audio_item.h"
#include "recording/ui/audio_options.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The last extension is cut and the rest lower-cased, so "Rain.Drops.MP3" gives "rain.drops". An
// empty path gives an empty string.
QString lowerStem(const fs::path& file) {
    return QString::fromStdString(file.stem().string()).toLower();
}

// The parameter is a copy, so the caller's string is untouched. The empty check is needed because
// an empty string has no character at index 0.
QString firstUpper(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Hands out one shared instance by reference, so whatever is set on it is seen by the later calls
// of audioCollectionFolder().
TAudioListServices& audioListServices() {
    static TAudioListServices services;
    return services;
}

// A folder set in the services is returned as it is, neither created nor filled. Otherwise the
// folder below the user's data home is used and filled on first need.
fs::path audioCollectionFolder() {
    const TAudioListServices& services = audioListServices();
    fs::path folder = services.collectionFolder;
    if (folder.empty()) {
        // The shipped sounds are read-only: the user's own folder takes the
        // adds, renames and deletes, and starts as a copy of them.
        folder = xdgDataHome() / "show-crafter" / "Gallery" / "Audio";
        std::error_code ec;
        // The copy runs only when the folder did not exist and could be made. A sound deleted by
        // the user therefore does not come back on the next call, even when the folder is left
        // empty.
        if (!fs::exists(folder, ec) && makePrivateFolders(folder)) {
            const fs::path shipped = ucommon().audioGalleryFolder;
            if (!shipped.empty() && fs::is_directory(shipped, ec))
                for (const auto& entry : fs::directory_iterator(shipped, ec))
                    if (entry.is_regular_file(ec))
                        fs::copy_file(entry.path(), folder / entry.path().filename(), ec);
        }
    }
    return folder;
}

fs::path audioScratchFolder() {
    const std::string& temp = ucommon().tempFolder;
    return temp.empty() ? temporaryBase() : fs::path(temp);
}

QImage audioListGlyph(bool hasClips) {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = hasClips ? QColor(0x30, 0x30, 0x30) : QColor(0xA0, 0xA0, 0xA0);
    QPainterPath speaker;
    speaker.moveTo(2, 6);
    speaker.lineTo(5, 6);
    speaker.lineTo(9, 2);
    speaker.lineTo(9, 14);
    speaker.lineTo(5, 10);
    speaker.lineTo(2, 10);
    speaker.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.4));
    if (hasClips) {
        // QPainter takes angles in sixteenths of a degree. Starting at -60 and spanning 120
        // degrees centres both arcs on the three o'clock direction, as waves leaving the speaker.
        p.drawArc(QRectF(7, 4, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 1.5, 9, 13), -60 * 16, 120 * 16);
    } else {
        p.drawLine(QPointF(11, 5), QPointF(15, 11));
        p.drawLine(QPointF(15, 5), QPointF(11, 11));
    }
    return image;
}

// ---- TAudioList ------------------------------------------------------------------------

TAudioList::TAudioList(TAudioFrame& frame, TAudioListMode mode, const fs::path& folder)
    : m_frame(frame), m_mode(mode), m_folder(folder) {}

// Items are destroyed here, while the other members still exist, because they hold a reference to
// this list and may point at clips that m_pending owns.
TAudioList::~TAudioList() {
    m_items.clear();
}

// Null means that the list has no timeline: background and collection mode, or a scene or object
// not loaded yet. Callers test for it instead of testing the mode. For an event, the object's
// scene must also really be a TKSlide.
TKSlide* TAudioList::timedScene() const {
    if (m_mode == TAudioListMode::Scene)
        return m_slide;
    if (m_mode == TAudioListMode::Event && m_object)
        return dynamic_cast<TKSlide*>(&m_object->scene());
    return nullptr;
}

// Returns the first selected item, or -1 for none. This is enough because selecting an item
// deselects the others.
int TAudioList::getSelectedIndex() const {
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->selected())
            return i;
    return -1;
}

int TAudioList::findByCaption(const QString& name) const {
    for (int i = 0; i < count(); ++i)
        if (sameText(m_items[size_t(i)]->caption(), name))
            return i;
    return -1;
}

// Compares addresses only and does not look into the item, so a null or foreign pointer simply
// gives -1.
int TAudioList::indexOf(const TAudioItem* item) const {
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)].get() == item)
            return i;
    return -1;
}

// The project is kept because closeBackgroundAudio() writes the caption back to its settings. A
// missing file leaves the list empty, and the final updateButtons() covers that case, in which
// addItem() has not run.
void TAudioList::loadBackground(TKProject& project) {
    m_project = &project;
    const fs::path file = m_folder / "sound.mp3";
    std::error_code ec;
    if (fs::is_regular_file(file, ec))
        addItem(QString::fromStdString(project.settings().soundName), file)->startDurationTimer();
    updateButtons();
}

// Shared by slides and events. Entries that are not of the wanted Clip type are skipped. Items
// only point at their clips, which stay owned by the slide or event. If several clips are marked
// as selected, the last one is remembered.
template <class Clip, class Entries> void TAudioList::loadClips(const Entries& entries) {
    TAudioItem* remembered = nullptr;
    for (const auto& entry : entries) {
        auto* clip = dynamic_cast<Clip*>(entry.get());
        if (!clip)
            continue;
        TAudioItem* item = addItem(QString::fromStdString(clip->name()), clip->getFileName());
        item->attach(clip);
        item->setDurationText(QString::fromStdString(clip->getDurationText()));
        if (clip->selected())
            remembered = item;
    }
    // Each addItem() scrolled to the bottom, so the view goes back to the top. The loop below then
    // restores the remembered selection, or leaves nothing selected when there was none.
    m_frame.m_vRangeBar->setValue(0);
    // Adding selected each new item in turn.
    for (const auto& item : m_items)
        item->setActive(item.get() == remembered);
    updateButtons();
}

void TAudioList::loadSlide(TKSlide& slide) {
    m_slide = &slide;
    slide.sortAudioClipsByStart();
    loadClips<TKAudio>(slide.audioItems());
}

// The object and event index are kept because creating, committing and removing clips, and moving
// the playhead, all look up the event again through them.
void TAudioList::loadEvent(TKBase& object, int event) {
    m_object = &object;
    m_event = event;
    loadClips<TKAudioEvent>(object.event(event).audioClips);
}

// Paths are gathered and sorted before any item is made, since directory iteration has no
// guaranteed order. A folder that cannot be opened yields an empty list. The last used file is
// selected if it is still there, otherwise the first row.
void TAudioList::loadCollection() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        if (QString::fromStdString(entry.path().extension().string()).toLower() == ".mp3")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return QString::fromStdString(a.filename().string())
                   .compare(QString::fromStdString(b.filename().string()), Qt::CaseInsensitive) < 0;
    });
    for (const fs::path& file : files)
        addItem(firstUpper(lowerStem(file)), file)->startDurationTimer();
    m_frame.m_vRangeBar->setValue(0);
    const QString last = QString::fromStdString(TACForm::lastCollectionFile().string());
    TAudioItem* chosen = nullptr;
    for (const auto& item : m_items)
        if (!last.isEmpty() && sameText(QString::fromStdString(item->file().string()), last))
            chosen = item.get();
    if (!chosen && !m_items.empty())
        chosen = m_items.front().get();
    if (chosen)
        chosen->setActive(true);
    layout();
}

// The item is moved into m_items before it is selected and laid out, since layout() places only
// rows found there. The returned pointer survives growth of the vector, because items live on the
// heap, and is valid until the item is erased.
TAudioItem* TAudioList::addItem(const QString& caption, const fs::path& file) {
    auto owned = std::make_unique<TAudioItem>(*this, m_frame.m_strip);
    TAudioItem* item = owned.get();
    item->setFileName(file);
    item->setCaption(caption);
    m_items.push_back(std::move(owned));
    item->onSelect = [this] { updateButtons(); };
    item->setActive(true);
    layout();
    // The maximum is read after layout() has recomputed it for the new row, so the new item
    // scrolls into view.
    m_frame.m_vRangeBar->setValue(m_frame.m_vRangeBar->maximum());
    return item;
}

// The new clip is owned by m_pending, and the item merely points at it, until commitClip() hands
// it to the slide or event. The item takes over the clip's file name, so a later import writes
// where the clip expects its sound. Background and collection items get no clip.
void TAudioList::createClipFor(TAudioItem& item, const std::string& name) {
    if (m_mode == TAudioListMode::Scene && m_slide) {
        auto clip = std::make_unique<TKAudio>(*m_slide);
        clip->assignNextIndex();
        clip->setUniqueName(name);
        item.attach(clip.get());
        item.setFileName(clip->getFileName());
        m_pending.push_back(std::move(clip));
    } else if (m_mode == TAudioListMode::Event && m_object) {
        auto clip = std::make_unique<TKAudioEvent>(*m_object, m_event);
        clip->assignNextIndex();
        clip->setUniqueName(name);
        item.attach(clip.get());
        item.setFileName(clip->getFileName());
        m_pending.push_back(std::move(clip));
    }
}

// Moves a pending clip into its slide or event once its sound file exists. An item without a clip,
// or with one already placed, is left alone and gives false. A clip whose duration cannot be
// updated is discarded.
bool TAudioList::commitClip(TAudioItem& item) {
    TKAudioClip* clip = item.clip();
    auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                [clip](const auto& p) { return p.get() == clip; });
    if (!clip || pending == m_pending.end())
        return false;
    if (!clip->updateDuration()) {
        // Erasing destroys the clip, so both pointers in the item must be cleared at once. The
        // casts pick the attach() overload, which a bare nullptr would leave ambiguous.
        m_pending.erase(pending);
        item.attach(static_cast<TKAudio*>(nullptr));
        item.attach(static_cast<TKAudioEvent*>(nullptr));
        return false;
    }
    item.setCaption(QString::fromStdString(clip->name()));
    item.setDurationText(QString::fromStdString(clip->getDurationText()));
    clip->placeAtPlayhead();
    setBusyFor(true);
    clip->loadSpectrum();
    setBusyFor(false);
    // Ownership must be released before the erase, which would otherwise delete the clip. The
    // concrete type then decides whether the slide or the event takes it.
    TKAudioClip* raw = pending->release();
    m_pending.erase(pending);
    if (auto* scene = dynamic_cast<TKAudio*>(raw)) {
        m_slide->addAudioClip(std::unique_ptr<TKSceneClip>(scene));
    } else if (auto* event = dynamic_cast<TKAudioEvent*>(raw)) {
        m_object->event(m_event).audioClips.push_back(std::unique_ptr<TKEventClip>(event));
    }
    item.setActive(true);
    if (TKSlide* scene = timedScene())
        scene->arrangeTimelineRows(false);
    clipsChanged();
    return true;
}

// True only once commitClip() has handed the clip over; an item with no clip, or with a pending
// one, is not placed.
bool TAudioList::isPlaced(const TAudioItem& item) const {
    const TKAudioClip* clip = item.clip();
    return clip && std::none_of(m_pending.begin(), m_pending.end(),
                                [clip](const auto& p) { return p.get() == clip; });
}

// Brings everything derived from the sound up to date after its file changed. Without a clip only
// the displayed duration is reread. With one, the duration comes first, then the end frame, the
// peaks and the timeline rows.
void TAudioList::refreshClip(TAudioItem& item) {
    TKAudioClip* clip = item.clip();
    if (!clip) {
        item.startDurationTimer();
        return;
    }
    if (clip->updateDuration())
        item.setDurationText(QString::fromStdString(clip->getDurationText()));
    clip->updateEndFrame();
    // The peaks describe the old sound.
    std::error_code ec;
    fs::remove(clip->getSpectrumFileName(), ec);
    setBusyFor(true);
    clip->loadSpectrum();
    setBusyFor(false);
    if (TKSlide* scene = timedScene())
        scene->arrangeTimelineRows(false);
    clipsChanged();
}

// The position is stored first, on the event or on the scene depending on the mode, and observers
// are told afterwards through the scene in both cases. Lists without a timeline do nothing.
void TAudioList::movePlayhead(int32_t frame) {
    TKSlide* scene = timedScene();
    if (!scene)
        return;
    if (m_mode == TAudioListMode::Event && m_object)
        m_object->setEventPlayhead(frame, m_event);
    else
        scene->setCurrentFrame(frame);
    scene->notify(&TKSlideObserver::playheadMoved, *scene, frame);
}

void TAudioList::sceneLengthChanged() {
    if (TKSlide* scene = timedScene())
        scene->updateLength();
}

// Unlike sceneLengthChanged(), this also marks the project as modified, so it belongs after real
// changes to the clips.
void TAudioList::clipsChanged() {
    if (TKSlide* scene = timedScene()) {
        scene->updateLength();
        scene->owner().projectModified();
    }
}

// Undoes an addItem() whose import or commit failed: it destroys the clip if still pending,
// deletes the item's file and removes the row. The pointer passed in is dangling afterwards. An
// item not in the list is ignored.
void TAudioList::dropItem(TAudioItem* item) {
    const int index = indexOf(item);
    if (index < 0)
        return;
    if (TKAudioClip* clip = item->clip()) {
        auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                    [clip](const auto& p) { return p.get() == clip; });
        if (pending != m_pending.end())
            m_pending.erase(pending);
    }
    item->deleteFile();
    m_items.erase(m_items.begin() + index);
    if (index > 0)
        m_items[size_t(index - 1)]->setActive(true);
    layout();
    m_frame.m_vRangeBar->setValue(m_frame.m_vRangeBar->maximum());
}

// A blank caption falls back to the file's stem. For scenes and events the row comes first, then a
// pending clip that supplies the final name and target file, then the import, then the commit. A
// failure after the row was added drops it again.
bool TAudioList::addFromFile(const fs::path& source, const QString& caption) {
    const QString name = caption.trimmed().isEmpty() ? lowerStem(source) : caption;
    TAudioItem* item = nullptr;
    switch (m_mode) {
    case TAudioListMode::Scene:
    case TAudioListMode::Event: {
        // Without a scene, createClipFor() could make no clip, and item->clip() would be null a
        // few lines below.
        if (!timedScene())
            return false;
        item = addItem(name, {});
        createClipFor(*item, name.toStdString());
        item->setCaption(QString::fromStdString(item->clip()->name()));
        if (!item->importFile(source) || !commitClip(*item)) {
            dropItem(item);
            return false;
        }
        return true;
    }
    case TAudioListMode::Background:
        item = addItem(name, m_folder / "sound.mp3");
        break;
    case TAudioListMode::Collection: {
        QString unique;
        fs::path file;
        makeUniqueName(name, unique, file);
        item = addItem(unique, file);
        break;
    }
    }
    if (!item->importFile(source)) {
        // The background sound keeps the file it had only when the import
        // never touched it.
        dropItem(item);
        return false;
    }
    item->startDurationTimer();
    return true;
}

// The unique caption is used in each mode, but its file only for a collection. The background uses
// its fixed name, and scene and event items start without a file, as no clip exists for them yet.
TAudioItem* TAudioList::addRecording() {
    QString caption;
    fs::path file;
    makeUniqueName(QStringLiteral("Voice Over"), caption, file);
    if (m_mode == TAudioListMode::Background)
        file = m_folder / "sound.mp3";
    else if (m_mode != TAudioListMode::Collection)
        file.clear();
    TAudioItem* item = addItem(caption, file);
    item->row()->setRecording(true);
    return item;
}

// Numbers are taken from the items' file names, not their captions, and the result is one above
// the highest; gaps are not filled. With "voice over.mp3" and "voice over (3).mp3" in the list, n
// becomes 1 and then 3, giving "Voice Over (4)". With no match the base is used without a number.
void TAudioList::makeUniqueName(const QString& base, QString& caption, fs::path& file) const {
    int n = 0;
    const QString prefix = base + QStringLiteral(" (");
    for (const auto& item : m_items) {
        const QString stem = lowerStem(item->file());
        if (item->file().empty())
            continue;
        if (sameText(stem, base)) {
            n = std::max(n, 1);
            continue;
        }
        if (!stem.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QString rest = stem.mid(prefix.size());
        if (!rest.endsWith(QLatin1Char(')')))
            continue;
        rest.chop(1);
        bool ok = false;
        const int number = rest.toInt(&ok);
        // A suffix in brackets that is not a number, as in "voice over (x)", counts like the plain
        // name.
        n = std::max(n, ok ? number : 1);
    }
    caption = firstUpper(n == 0 ? base : base + QStringLiteral(" (%1)").arg(n + 1));
    // A caption may come from a spoken script: its file name keeps to the
    // folder.
    QString stem = caption;
    for (QChar& c : stem)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // An empty stem would give a file called ".mp3", which std::filesystem treats as having no
    // extension, so loadCollection() would not list it.
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        stem = QStringLiteral("_");
    file = m_folder / (stem.toStdString() + ".mp3");
}

// The user is asked first, except in collection mode, where no question is shown here. Playback,
// recording and caption editing then stop before any file is deleted.
void TAudioList::removeSelected() {
    if (m_mode == TAudioListMode::Background) {
        if (TMessageBoxEx::showWithDontAsk(
                QObject::tr("Do you want to remove the background audio ?"), kMbYesNo,
                kMbIconQuestion, DontAsk::RemoveBackgroundAudio) != kIdYes)
            return;
    } else if (m_mode != TAudioListMode::Collection) {
        if (TMessageBoxEx::showWithDontAsk(QObject::tr("Do you want to remove ?"), kMbYesNo,
                                           kMbIconQuestion, DontAsk::RemoveAudio) != kIdYes)
            return;
    }
    stopAll();
    const int index = getSelectedIndex();
    if (index < 0)
        return;
    TAudioItem* item = m_items[size_t(index)].get();
    // The neighbour to select is chosen before the erase: the following item, else the previous
    // one, else none. The pointer stays valid when the vector shifts, because only the owning
    // pointers move.
    TAudioItem* next = index + 1 < count() ? m_items[size_t(index + 1)].get()
                       : index > 0         ? m_items[size_t(index - 1)].get()
                                           : nullptr;
    // The clip goes by identity: the item holds it.
    if (TKAudio* clip = item->sceneClip(); clip && m_slide) {
        std::error_code ec;
        // Both file names come from the clip, so the files are removed before deleteAudioClip()
        // takes it out of the slide.
        fs::remove(clip->getFileName(), ec);
        fs::remove(clip->getSpectrumFileName(), ec);
        const auto& clips = m_slide->audioItems();
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].get() == clip) {
                m_slide->deleteAudioClip(int(i));
                // The loop must end here, because the list it walks has just been changed.
                break;
            }
    } else if (TKAudioEvent* clip = item->eventClip(); clip && m_object) {
        std::error_code ec;
        fs::remove(clip->getSpectrumFileName(), ec);
        clip->deleteFile();
        auto& clips = m_object->event(m_event).audioClips;
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].get() == clip) {
                clips.erase(clips.begin() + long(i));
                break;
            }
    }
    // Background and collection items have no clip, so this is where their file is deleted. For
    // clip items the file may already be gone, which deleteFile() accepts.
    item->deleteFile();
    m_items.erase(m_items.begin() + index);
    if (next)
        next->setActive(true);
    layout();
    if (m_mode == TAudioListMode::Scene || m_mode == TAudioListMode::Event)
        clipsChanged();
    // Called last, when the item is gone and the selection, layout and scene are up to date.
    if (onRemoved)
        onRemoved();
}

// Visiting the selected item is enough, since deselecting an item already stops it.
void TAudioList::stopAll() {
    for (const auto& item : m_items) {
        if (!item->selected())
            continue;
        item->row()->setRecording(false);
        item->row()->setPlaying(false);
        item->row()->setEditingCaption(false);
    }
}

// Stores the first item's caption as the project's sound name, the one loadBackground() reads. An
// empty list leaves the stored name unchanged.
void TAudioList::closeBackgroundAudio() {
    stopAll();
    if (m_project && !m_items.empty())
        m_project->settings().soundName = m_items.front()->caption().toStdString();
}

// Stacks the rows from the top and sizes the strip to hold them, at least one pixel high. The
// scroll range is the part that does not fit: ten rows of 25 in a window of 100 give a maximum of
// 150, while three rows give 0.
void TAudioList::layout() {
    QWidget* strip = m_frame.m_strip;
    int y = 0;
    for (const auto& item : m_items) {
        item->row()->setGeometry(0, y, strip->width(), TAudioItemFrame::kHeight);
        item->row()->show();
        y += TAudioItemFrame::kHeight;
    }
    strip->resize(strip->width(), std::max(y, 1));
    QScrollBar* bar = m_frame.m_vRangeBar;
    const int window = m_frame.m_pLayout->height();
    bar->setPageStep(window);
    bar->setMaximum(std::max(0, y - window));
    updateButtons();
}

// Removing needs both the frame's permission and a selected item, so this must run again whenever
// the selection or the number of items changes.
void TAudioList::updateButtons() {
    m_frame.m_btRemove->setEnabled(m_frame.m_removeAllowed && getSelectedIndex() >= 0);
    m_frame.m_btAdd->setEnabled(m_frame.m_addAllowed);
    m_frame.m_lbNoAudio->setVisible(m_items.empty());
}

void TAudioList::setBusyFor(bool busy) {
    m_frame.setBusy(busy);
}

} // namespace sc
