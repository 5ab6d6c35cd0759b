// SPDX-License-Identifier: GPL-3.0-or-later
// Presses on the character's items, and the popup menus of character items
// and audio clips.
#include "model/audio_clip.h"
#include "model/slide.h"
#include "timeline/timeline.h"
#include "timeline/ui/character_tracks_painter.h"
#include "timeline/ui/timeline_frame.h"

#include <QMenu>

namespace sc {

// Finds the character item under a pointer, selects it and builds the popup menus for character
// items and audio clips. characterItemAt yields a track and an index into that track's bars,
// pressCharacterItem acts on the pair, and characterMenu carries it into its actions, with a
// negative index standing for the whole selection. The menu actions run later, so they look up the
// character or clip again instead of keeping pointers. Each delete clears the timeline's snapshot
// before it changes the model, then refreshes and reports the project as modified.
int TKTimelineFrame::characterItemAt(QPoint at, int& track) const {
    const TKTimeline& t = m_timeline;
    const TKTimelineCharacter* c = t.character();
    if (!c || !t.characterShown() || t.playing())
        return -1;
    // Tracks are tested from eyes to animations and the first bar that contains the point wins.
    // The rectangles take the scroll into account, so the point is in body pixels. The track
    // argument is written only on a hit.
    for (int k : {kTrackEyes, kTrackHead, kTrackSpeech, kTrackAnimations}) {
        const std::vector<TKTimelineCharacter::Bar> bars = c->trackBars(k);
        for (size_t i = 0; i < bars.size(); ++i)
            if (characterItemRect(t, k, bars[i].start, bars[i].end, true).contains(at)) {
                track = k;
                return int(i);
            }
    }
    return -1;
}

bool TKTimelineFrame::pressCharacterItem(QPoint at, bool right, bool doubleClick,
                                         QPoint globalPos) {
    int track = 0;
    const int index = characterItemAt(at, track);
    if (index < 0)
        return false;
    // Not null here, because characterItemAt finds an index only when there is a character.
    TKTimelineCharacter* c = m_timeline.character();
    // A copy taken before the selection changes, so bar.selected tells whether the item was
    // selected before this press.
    const TKTimelineCharacter::Bar bar = c->trackBars(track)[size_t(index)];
    if (right) {
        // A selected item among several offers to delete the selection.
        const bool selection = bar.selected && c->hasMultipleSelection();
        // A right press on a single item, or on one outside the selection, selects it first.
        // Inside a multiple selection the selection is kept, so that the menu can delete all of
        // it.
        if (!selection)
            c->selectTrackItem(track, index);
        m_timeline.setPlayhead(bar.start);
        m_timeline.refresh();
        QMenu* menu = characterMenu(track, selection ? -1 : index, this);
        // The popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
        return true;
    }
    c->selectTrackItem(track, index);
    m_timeline.setPlayhead(bar.start);
    m_timeline.refresh();
    emit characterItemClicked(track, index, doubleClick);
    return true;
}

QMenu* TKTimelineFrame::characterMenu(int track, int index, QWidget* parent) {
    auto* menu = new QMenu(parent);
    TKTimeline& t = m_timeline;
    // The actions copy this lambda, since they are triggered after characterMenu has returned.
    auto finish = [this] {
        TKTimeline& tl = m_timeline;
        tl.refresh();
        tl.host().repaintCanvas();
        tl.host().projectModified();
    };
    if (index < 0) {
        menu->setObjectName(QStringLiteral("ppmCharacterSelection"));
        QAction* all = menu->addAction(tr("Delete Selection (character)"));
        all->setObjectName(QStringLiteral("itCharacterDeleteSelection"));
        connect(all, &QAction::triggered, this, [this, finish] {
            m_timeline.clearSnapshot();
            if (TKTimelineCharacter* c = m_timeline.character())
                c->deleteSelectedTrackItems();
            finish();
        });
        return menu;
    }
    // Indexed by track, so the order has to follow TKCharacterTrack.
    const char* names[] = {"ppmCharacterEye", "ppmCharacterHead", "ppmCharacterAudio",
                           "ppmCharacterAnimation"};
    menu->setObjectName(QLatin1String(names[track]));
    std::vector<TKTimelineCharacter::Bar> bars;
    if (const TKTimelineCharacter* c = t.character())
        bars = c->trackBars(track);
    // An index past the bars gives kind 0, which is captioned as a plain animation.
    const uint8_t kind = index < int(bars.size()) ? bars[size_t(index)].kind : 0;
    // Speech clips and walks can be loaded into their tab.
    if (track == kTrackSpeech || (track == kTrackAnimations && kind == 2)) {
        QAction* load = menu->addAction(tr("Load"));
        load->setObjectName(QStringLiteral("itLoad"));
        // Sends the same signal as a double click on the item, so both ways of loading share one
        // handler.
        connect(load, &QAction::triggered, this,
                [this, track, index] { emit characterItemClicked(track, index, true); });
        menu->addSeparator();
    }
    QString caption;
    switch (track) {
    case kTrackEyes:
        caption = tr("Delete 'eyes'");
        break;
    case kTrackHead:
        caption = tr("Delete 'head'");
        break;
    case kTrackSpeech:
        caption = tr("Delete 'audio'");
        break;
    default: {
        // Position is the bar's kind, so kind 2 reads Delete ('walk'). Kinds above 6 use the first
        // entry.
        const char* what[] = {"animation", "rotate", "walk", "action", "point", "pose", "idle"};
        caption = tr("Delete ('%1')").arg(QLatin1String(what[kind <= 6 ? kind : 0]));
        break;
    }
    }
    QAction* one = menu->addAction(caption);
    one->setObjectName(QStringLiteral("itDelete"));
    connect(one, &QAction::triggered, this, [this, track, index, finish] {
        m_timeline.clearSnapshot();
        if (TKTimelineCharacter* ch = m_timeline.character())
            ch->deleteTrackItems(track, index, index);
        finish();
    });
    QAction* rest = menu->addAction(tr("Delete from here to end"));
    rest->setObjectName(QStringLiteral("itDeleteFromHereToEnd"));
    connect(rest, &QAction::triggered, this, [this, track, index, finish] {
        m_timeline.clearSnapshot();
        if (TKTimelineCharacter* ch = m_timeline.character())
            ch->deleteTrackItems(track, index, int(ch->trackBars(track).size()) - 1);
        finish();
    });
    return menu;
}

QMenu* TKTimelineFrame::audioClipMenu(int index, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ppmObjectAudio"));
    QAction* best = menu->addAction(tr("Select best volume"));
    best->setObjectName(QStringLiteral("itNormalizeAudio"));
    connect(best, &QAction::triggered, this, [this, index] {
        // The object is fetched again on the click, so the action works on what the index refers
        // to at that time.
        TObjectData data;
        m_timeline.doGetObject(index, data);
        if (TKAudioClip* clip = timelineClip(data)) {
            (void)clip->adjustVolume(65535);
            m_timeline.refresh();
            m_timeline.host().projectModified();
        }
    });
    QAction* remove = menu->addAction(tr("Delete"));
    remove->setObjectName(QStringLiteral("itDeleteAudio"));
    TObjectData data;
    m_timeline.doGetObject(index, data);
    // Event clips go with their event's own list (its page deletes them).
    remove->setEnabled(data.kind == kTimelineKindSceneClip);
    connect(remove, &QAction::triggered, this, [this, index] {
        TObjectData d;
        m_timeline.doGetObject(index, d);
        // Only clips that are TKAudio can be deleted here; for others the action returns before it
        // touches the snapshot or the files.
        auto* clip = dynamic_cast<TKAudio*>(timelineClip(d));
        if (!clip)
            return;
        m_timeline.clearSnapshot();
        // Taken from the clip before the deletion, because the slide is still needed after the
        // clip has gone.
        TKSlide& slide = clip->slide();
        const auto& items = slide.audioItems();
        // Finds the clip's position in the slide's list by comparing index values, as
        // deleteAudioClip takes a position.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            auto* c = dynamic_cast<TKAudio*>(items[size_t(i)].get());
            if (!c || c->index() != clip->index())
                continue;
            std::error_code ec;
            // The file names are read while the item still exists. With the error code a missing
            // or locked file does not throw, and the clip leaves the slide either way.
            std::filesystem::remove(c->getFileName(), ec);
            std::filesystem::remove(c->getSpectrumFileName(), ec);
            slide.deleteAudioClip(i);
            // Has to leave the loop at once, since the next comparison would read the deleted
            // clip.
            break;
        }
        // The length is worked out again only after the clip is out of the list.
        slide.updateLength();
        m_timeline.refresh();
        m_timeline.host().projectModified();
    });
    return menu;
}

} // namespace sc
