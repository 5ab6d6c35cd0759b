// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/converter_settings.h"

#include "platform/record_store.h"

namespace sc::reelcast {

namespace {

// Keeps the converter's settings as one block of bytes with each value at a fixed offset. Setters
// write straight into the record and getters decode from it, so load and save only move the whole
// block to and from the record store. The offsets are therefore the stored format, and changing
// one makes existing records read wrongly.
constexpr size_t kBounds = 775;
constexpr size_t kUploaderBlock = 791;

} // namespace

SettingsRect defaultWindowBounds(const SettingsRect& screen) {
    // A screen of 0, 0, 1024, 768 gives 220, 50, 804, 618.
    return {screen.left + 220, screen.top + 100 - 50, screen.right - 220, screen.bottom - 100 - 50};
}

ConverterSettings::ConverterSettings() : m_record(kSettingsSize) {}

void ConverterSettings::setDefaults(const std::string& programFolder, const SettingsRect& screen) {
    m_record.clear();
    setLastFolder(programFolder);
    setOutputType(OutputType::Avi);
    setUseCompressor(true);
    setVideoCompressor(kDefaultVideoCompressor);
    setAudioCompressor(kDefaultAudioCompressor);
    setNoAudio(false);
    setMaximized(false);
    setBounds(defaultWindowBounds(screen));
    // The uploader's block: no account, nothing remembered, category Tech.
    m_record.setTextAt(kUploaderBlock, "");
    // These are offsets 1047, 1303 and 1304; uploaderRemember and uploaderCategory read the last
    // two by number, so both places must change together.
    m_record.setTextAt(kUploaderBlock + 256, "");
    m_record.setByteAt(kUploaderBlock + 512, 0);
    m_record.setTextAt(kUploaderBlock + 513, "Tech");
}

bool ConverterSettings::load(const RecordStore& store) {
    const auto bytes = store.read(kSettingsKey, kSettingsValue, kSettingsSize);
    // A failed read ends here, before the empty result is dereferenced.
    return bytes && m_record.setBytes(*bytes);
}

bool ConverterSettings::save(RecordStore& store) const {
    return store.write(kSettingsKey, kSettingsValue, m_record.bytes()).ok();
}

OutputType ConverterSettings::outputType() const {
    const int32_t type = m_record.intAt(256);
    return type == 1 ? OutputType::Mp4 : type == 2 ? OutputType::Wmv : OutputType::Avi;
}

SettingsRect ConverterSettings::bounds() const {
    return {m_record.intAt(kBounds), m_record.intAt(kBounds + 4), m_record.intAt(kBounds + 8),
            m_record.intAt(kBounds + 12)};
}

void ConverterSettings::setBounds(const SettingsRect& rect) {
    m_record.setIntAt(kBounds, rect.left);
    m_record.setIntAt(kBounds + 4, rect.top);
    m_record.setIntAt(kBounds + 8, rect.right);
    m_record.setIntAt(kBounds + 12, rect.bottom);
}

} // namespace sc::reelcast
