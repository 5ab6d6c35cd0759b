// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_audio.h"

#include "common/image_utils.h"
#include "common/typed_stream.h"
#include "common/wav_mp4_utils.h"
#include "recording/audio_file_reader.h"
#include "recording/wave_to_mp3.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sc {

namespace {

constexpr int kZooms[3] = {1, 2, 4};

int zoomSlot(int zoom) {
    for (int i = 0; i < 3; ++i)
        if (kZooms[i] == zoom)
            return i;
    return -1;
}

void removeFile(const std::filesystem::path& f) {
    std::error_code ec;
    std::filesystem::remove(f, ec);
}

// Copies over any file of the target name: a stale file there would play
// the wrong speech.
void copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (from != to && std::filesystem::exists(from, ec))
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// The samples of an MP3 as 16-bit mono; false when it cannot be opened.
bool decodeMono(const std::filesystem::path& file, std::vector<int16_t>& samples) {
    KMp3LameAudioFile mp3;
    if (!mp3.open(file))
        return false;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        size_t n = buf.size();
        if (!mp3.read(buf.data(), n) || n == 0)
            break;
        const size_t old = samples.size();
        samples.resize(old + n / 2);
        for (size_t i = 0; i < n / 2; ++i)
            samples[old + i] = int16_t(uint16_t(buf[2 * i]) | uint16_t(buf[2 * i + 1]) << 8);
    }
    return true;
}

} // namespace

std::filesystem::path TKCharacterAudio::getFileName() const {
    char name[64];
    std::snprintf(name, sizeof name, "character_audio-%d_%d.mp3", m_files.number(), number);
    return m_files.workingFolder / name;
}

TVisemeData TKCharacterAudio::visemeAt(int index) const {
    if (index < 0 || index >= int(m_visemes.size()))
        return {0, 0, 0, 0};
    return m_visemes[size_t(index)];
}

void TKCharacterAudio::renderWaveforms(int h) {
    std::vector<int16_t> samples;
    if (!decodeMono(getFileName(), samples) || samples.empty() || h <= 0)
        return;
    const QColor colour(0x00, 0x7F, 0x7F);
    for (int slot = 0; slot < 3; ++slot) {
        // One column more than the frame span, so a one-frame clip has one.
        const int W = kZooms[slot] * (end - start + 1);
        if (W <= 0 || W > 16384)
            continue;
        const double s = double(samples.size()) / W, scale = double(h) / 32768.0;
        QImage work(W, 2 * h, QImage::Format_ARGB32_Premultiplied);
        work.fill(Qt::transparent);
        QPainter p(&work);
        p.setPen(colour);
        for (int i = 0; i + 1 < W; ++i) {
            const size_t a = size_t(std::nearbyint(i * s)), b = size_t(std::nearbyint((i + 1) * s));
            int hi = 0, lo = 0;
            for (size_t k = a; k < b && k < samples.size(); ++k) {
                hi = std::max<int>(hi, samples[k]);
                lo = std::min<int>(lo, samples[k]);
            }
            p.drawLine(i, int(h - hi * scale), i, int(h - lo * scale));
        }
        p.end();
        QImage strip(W, h, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter q(&strip);
        q.drawImage(QRect(0, 0, W, h), work);
        q.setPen(colour);
        q.drawLine(0, h / 2, W - 1, h / 2);
        q.drawLine(0, h / 2 - 4, 0, h / 2 + 4);
        q.drawLine(W - 1, h / 2 - 4, W - 1, h / 2 + 4);
        q.end();
        m_plain[size_t(slot)] = strip;
    }
    tintWaveforms();
}

void TKCharacterAudio::tintWaveforms() {
    for (size_t i = 0; i < 3; ++i) {
        m_selected[i] = m_plain[i].copy();
        m_overlap[i] = m_plain[i].copy();
        if (!m_plain[i].isNull()) {
            adjustBitmapHSL(m_selected[i], 0.05f, 0.4f, 0.05f);
            adjustBitmapHSL(m_overlap[i], 0.5f, 0.3f, 0.1f);
        }
    }
}

const QImage* TKCharacterAudio::getWaveBitmap(int zoom) const {
    const int slot = zoomSlot(zoom);
    return slot < 0 ? nullptr : selected ? &m_selected[size_t(slot)] : &m_plain[size_t(slot)];
}

const QImage* TKCharacterAudio::getOverlapWaveBitmap(int zoom) const {
    const int slot = zoomSlot(zoom);
    return slot < 0 ? nullptr : &m_overlap[size_t(slot)];
}

void TKCharacterAudio::saveToStream(TKStream& s, bool forUndo) {
    s.writeInteger(number);
    s.writeInteger(start);
    s.writeInteger(end);
    s.writeString(script);
    s.writeInteger(int32_t(m_visemes.size()));
    for (const TVisemeData& v : m_visemes) {
        s.writeByte(v.viseme);
        s.writeByte(v.weight);
        s.writeByte(v.secondViseme);
        s.writeByte(v.secondWeight);
    }
    for (const QImage& strip : m_plain)
        s.writeBitmap(strip);
    if (!forUndo)
        return;
    const std::filesystem::path own = getFileName();
    std::error_code ec;
    if (!std::filesystem::exists(own, ec) || !m_files.nextTempNumber) {
        s.writeByte(0);
        return;
    }
    const std::string parked = "u" + std::to_string(m_files.nextTempNumber()) + ".sc";
    std::filesystem::rename(own, m_files.workingFolder / parked, ec);
    s.writeByte(1);
    s.writeString(parked);
    s.writeString(own.filename().string());
}

bool TKCharacterAudio::loadFromStream(TKStream& s, bool forUndo) {
    number = s.readInteger();
    start = s.readInteger();
    end = s.readInteger();
    script = s.readString();
    const int32_t n = s.readInteger();
    if (s.failed())
        return false;
    m_visemes.clear();
    if (n > 0) {
        if (int64_t(n) * 4 > s.remaining()) {
            s.setFailed();
            return false;
        }
        m_visemes.resize(size_t(n));
        for (TVisemeData& v : m_visemes) {
            v.viseme = s.readByte();
            v.weight = s.readByte();
            v.secondViseme = s.readByte();
            v.secondWeight = s.readByte();
        }
    }
    for (QImage& strip : m_plain)
        if (!s.readBitmap(strip))
            return false;
    tintWaveforms();
    if (forUndo && s.readByte() == 1) {
        const std::string parked = s.readString(), own = s.readString();
        if (s.failed())
            return false;
        // Both names are plain names of the working folder.
        auto plain = [](const std::string& n) {
            return !n.empty() && n.find_first_of("/\\") == std::string::npos && n != "." &&
                   n != "..";
        };
        if (plain(parked) && plain(own)) {
            std::error_code ec;
            std::filesystem::rename(m_files.workingFolder / parked, m_files.workingFolder / own,
                                    ec);
        }
    }
    return !s.failed();
}

// ---- the track

TKCharacterAudio* TKCharacterAudioList::add() {
    m_items.push_back(std::make_unique<TKCharacterAudio>(m_files));
    return m_items.back().get();
}

Result<TKCharacterAudio*> TKCharacterAudioList::addSpeechClip(const std::filesystem::path& mp3,
                                                              TVisemeDataArray visemes,
                                                              const std::string& script,
                                                              int32_t start) {
    auto clip = std::make_unique<TKCharacterAudio>(m_files);
    clip->number = getNextNumber();
    const std::filesystem::path target = clip->getFileName();
    std::error_code ec;
    std::filesystem::remove(target, ec);
    std::filesystem::rename(mp3, target, ec);
    if (ec)
        return Error{ErrorKind::Io,
                     "The speech file could not be moved into place: " + ec.message()};
    clip->script = script;
    clip->start = start;
    clip->end = start + int32_t(visemes.size()) - 1;
    clip->setVisemes(std::move(visemes));
    clip->renderWaveforms(18);
    m_items.push_back(std::move(clip));
    TKCharacterAudio* added = m_items.back().get();
    sort();
    return added;
}

Status speakTextToSpeechMp3(const std::filesystem::path& folder, const std::string& stem,
                            const std::string& text, const TTSEnvironment& env,
                            TVisemeDataArray& visemes, bool keepWave) {
    const std::filesystem::path wav = folder / (stem + ".wav"), mp3 = folder / (stem + ".mp3");
    visemes.clear();
    if (!speakTextWithVisemes(text, wav, visemes, env) || visemes.empty())
        return {ErrorKind::Failed, "The text could not be spoken."};
    std::error_code ec;
    std::filesystem::remove(mp3, ec);
    const int converted = convertWaveToMp3(wav, mp3, 64, true, 22050);
    if (converted == kConvertOk || !keepWave)
        std::filesystem::remove(wav, ec);
    if (converted != kConvertOk)
        return {ErrorKind::Failed,
                "The spoken text could not be encoded as MP3 (" + std::to_string(converted) + ")."};
    return {};
}

void TKCharacterAudioList::sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });
}

void TKCharacterAudioList::clear() {
    for (auto& it : m_items)
        removeFile(it->getFileName());
    m_items.clear();
}

void TKCharacterAudioList::remove(int index) {
    if (index < 0 || index >= count())
        return;
    removeFile(m_items[size_t(index)]->getFileName());
    m_items.erase(m_items.begin() + index);
}

void TKCharacterAudioList::deleteSelected() {
    std::erase_if(m_items, [](const auto& it) {
        if (it->selected)
            removeFile(it->getFileName());
        return it->selected;
    });
}

void TKCharacterAudioList::deleteOverlapping(int32_t first, int32_t last) {
    std::erase_if(m_items, [&](const auto& it) {
        const bool gone = overlaps(*it, first, last);
        if (gone)
            removeFile(it->getFileName());
        return gone;
    });
}

int32_t TKCharacterAudioList::getNextNumber() const {
    int32_t n = 0;
    for (const auto& it : m_items)
        n = std::max(n, it->number);
    return n + 1;
}

TKCharacterAudio* TKCharacterAudioList::findAtFrame(int32_t frame) const {
    for (const auto& it : m_items)
        if (it->start <= frame && frame <= it->end)
            return it.get();
    return nullptr;
}

TVisemeData TKCharacterAudioList::getVisemeAtFrame(int32_t frame) const {
    const TKCharacterAudio* c = findAtFrame(frame);
    return c ? c->visemeAt(frame - c->start) : TVisemeData{0, 0, 0, 0};
}

void TKCharacterAudioList::storeRanges() {
    storeItemRanges(m_items);
}

void TKCharacterAudioList::restoreRanges() {
    restoreItemRanges(m_items);
}

void TKCharacterAudioList::selectAll(bool selected) {
    selectItems(m_items, selected);
}

void TKCharacterAudioList::shiftFrom(int32_t frame, int32_t delta) {
    for (auto& it : m_items)
        if (it->start >= frame) {
            it->start += delta;
            it->end += delta;
        }
}

void TKCharacterAudioList::moveItemsFromFrame(int32_t frame, TKCharacterAudioList& other) {
    for (auto& it : m_items) {
        if (it->start < frame)
            continue;
        TKStream s;
        it->saveToStream(s, false);
        s.setPosition(0);
        TKCharacterAudio* copy = other.add();
        if (!copy->loadFromStream(s, false)) {
            other.m_items.pop_back();
            continue;
        }
        copyReplacing(it->getFileName(), copy->getFileName());
        copy->start = it->start - frame + 1;
        copy->end = it->end - frame + 1;
        other.sort();
    }
    std::erase_if(m_items, [&](const auto& it) {
        if (it->start >= frame)
            removeFile(it->getFileName());
        return it->start >= frame;
    });
    sort();
}

void TKCharacterAudioList::copyFilesTo(const TKCharacterAudioList& other) const {
    for (size_t i = 0; i < m_items.size() && i < other.m_items.size(); ++i)
        copyReplacing(m_items[i]->getFileName(), other.m_items[i]->getFileName());
}

void TKCharacterAudioList::saveToStream(TKStream& s, bool forUndo) {
    s.writeInteger(int32_t(m_items.size()));
    for (auto& it : m_items)
        it->saveToStream(s, forUndo);
}

bool TKCharacterAudioList::loadFromStream(TKStream& s, bool forUndo) {
    m_items.clear();
    const int32_t n = s.readInteger();
    if (s.failed())
        return false;
    // A clip holds at least its five integers.
    if (n > 0 && int64_t(n) * 20 > s.remaining()) {
        s.setFailed();
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!add()->loadFromStream(s, forUndo)) {
            m_items.pop_back();
            return false;
        }
    return true;
}

} // namespace sc
