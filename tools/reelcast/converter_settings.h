// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/fixed_record.h"
#include "common/program_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sc {

class RecordStore;

namespace reelcast {

// Where the converter keeps its settings record.
inline constexpr char kSettingsKey[] = "Morvek Reelcast/Configuration";
inline constexpr char kSettingsValue[] = "Data";
inline constexpr size_t kSettingsSize = 1560;

// The kinds of output. The record may hold 3, a screen preview of the old
// program that this one does not offer; it reads as AVI.
enum class OutputType : int32_t { Avi = 0, Mp4 = 1, Wmv = 2 };

inline constexpr char kDefaultVideoCompressor[] = "MJPEG Compressor";
inline constexpr char kDefaultAudioCompressor[] = "PCM";

// The window rectangle a first start uses: the screen shrunk by 220 pixels
// left and right and 100 top and bottom, then moved up by 50.
SettingsRect defaultWindowBounds(const SettingsRect& screen);

// The converter's settings record of 1,560 bytes (offsets in the comments of
// the accessors). Its last 769 bytes have the layout of the uploader's
// record; the converter keeps them at their defaults and does not use them.
class ConverterSettings {
public:
    ConverterSettings();

    // The defaults: the SWF dialog starts in the program's folder, AVI with
    // the MJPEG and PCM compressors, sound on, the window at
    // defaultWindowBounds(screen).
    void setDefaults(const std::string& programFolder, const SettingsRect& screen);
    // Takes the stored record when it has exactly 1,560 bytes; false (the
    // record unchanged) otherwise.
    bool load(const RecordStore& store);
    bool save(RecordStore& store) const;

    std::string lastFolder() const { return m_record.textAt(0); }
    void setLastFolder(const std::string& folder) { m_record.setTextAt(0, folder); }
    // A stored type outside 0..2 reads as AVI.
    OutputType outputType() const;
    void setOutputType(OutputType type) { m_record.setIntAt(256, int32_t(type)); }
    bool useCompressor() const { return m_record.byteAt(260) != 0; }
    void setUseCompressor(bool on) { m_record.setByteAt(260, on ? 1 : 0); }
    std::string videoCompressor() const { return m_record.textAt(261); }
    void setVideoCompressor(const std::string& name) { m_record.setTextAt(261, name); }
    std::string audioCompressor() const { return m_record.textAt(517); }
    void setAudioCompressor(const std::string& name) { m_record.setTextAt(517, name); }
    bool noAudio() const { return m_record.byteAt(773) != 0; }
    void setNoAudio(bool on) { m_record.setByteAt(773, on ? 1 : 0); }
    bool maximized() const { return m_record.byteAt(774) != 0; }
    void setMaximized(bool on) { m_record.setByteAt(774, on ? 1 : 0); }
    // Left, top, right, bottom.
    SettingsRect bounds() const;
    void setBounds(const SettingsRect& rect);

    // The uploader's block (offset 791): e-mail, password (kept empty),
    // remember flag, category.
    std::string uploaderEmail() const { return m_record.textAt(791); }
    bool uploaderRemember() const { return m_record.byteAt(1303) != 0; }
    std::string uploaderCategory() const { return m_record.textAt(1304); }

    const FixedRecord& record() const { return m_record; }

private:
    FixedRecord m_record;
};

} // namespace reelcast
} // namespace sc
