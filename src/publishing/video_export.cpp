// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_export.h"

#include "common/bitmap_layer.h"
#include "common/wav_mp4_utils.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/export_progress.h"
#include "publishing/video_encoder.h"
#include "publishing/video_sequencer.h"
#include "publishing/video_soundtrack.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Renders a project's movie into one video file with its soundtrack. videoOutputOf turns the
// settings into a file name, codecs and a picture size; exportVideoFile builds the list of slides
// and the soundtrack, then draws pictures from a sequencer and hands them with matching sound to
// TKVideoEncoder. Building the list moves slide positions and may leave a soundtrack file, so both
// users of the list undo this: totalExportFrames by hand, exportVideoFile through ExportTail.
int roundUpTo(int side, int multiple) {
    // For example, 100 with a multiple of 16 becomes 100 - 4 + 16 = 112, while 112 stays as it is.
    return side % multiple == 0 ? side : side - side % multiple + multiple;
}

QRgb opaqueColour(TColor colour) {
    return qRgb(redOf(colour), greenOf(colour), blueOf(colour));
}

// Only the text is lowered, so part must be given in lower case.
bool contains(const std::string& text, const char* part) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return lower.find(part) != std::string::npos;
}

// The AVI encoders a stored compressor name stands for; other names fall
// back to the first entry of the list (Motion JPEG).
VideoCodec aviVideoCodec(const std::string& name) {
    // The order decides when a name fits several tests: one with both "264" and "mpeg-4" becomes
    // H.264.
    if (contains(name, "uncompressed") || contains(name, "raw"))
        return VideoCodec::RawBgr24;
    if (contains(name, "264"))
        return VideoCodec::H264;
    if (contains(name, "mpeg-4") || contains(name, "mpeg4") || contains(name, "divx") ||
        contains(name, "xvid"))
        return VideoCodec::Mpeg4;
    return VideoCodec::Mjpeg;
}

// Any name without these parts, an empty one included, gives plain PCM.
AudioCodec aviAudioCodec(const std::string& name) {
    return contains(name, "mp3") || contains(name, "lame") ? AudioCodec::Mp3 : AudioCodec::PcmS16;
}

// H.264 and AAC at 44.1 kHz in MP4, with the time scales whose durations the
// fast-start rewrite can fix.
void useMp4Codecs(TKVideoOutput& out) {
    out.container = VideoContainer::Mp4;
    out.video.codec = VideoCodec::H264;
    out.video.mp4TimeScale = 30000;
    out.audio.codec = AudioCodec::Aac;
    out.audio.encoderSampleRate = 44100;
    out.audio.bitRate = 96000;
}

// The soundtrack as the encoder reads it, one movie frame at a time; after
// its end, silence.
class SoundtrackReader {
public:
    explicit SoundtrackReader(const fs::path& file) : m_in(file, std::ios::binary) {
        // Reading starts behind the header, so header bytes are not played as sound.
        m_in.seekg(kSoundtrackHeaderSize);
    }
    bool isOpen() const { return m_in.is_open(); }
    const int16_t* nextFrame() {
        // Cleared before the read, so a last block that is only partly filled ends in silence.
        // Once the stream has failed the read is skipped and the zeros remain. The returned buffer
        // is overwritten by the next call.
        std::fill(std::begin(m_samples), std::end(m_samples), int16_t(0));
        if (m_in)
            m_in.read(reinterpret_cast<char*>(m_samples), sizeof(m_samples));
        return m_samples;
    }

private:
    std::ifstream m_in;
    int16_t m_samples[kSoundtrackFrameSamples] = {};
};

} // namespace

const char* videoSubFormatExtension(uint8_t subFormat) {
    static const char* const kExtensions[4] = {".avi", ".wmv", ".mp4", ".webm"};
    // A number outside the table is treated as AVI; videoOutputOf applies the same fallback.
    return kExtensions[subFormat < 4 ? subFormat : 0];
}

int mp4QualityCrf(int quality) {
    const int q = std::clamp(quality, 1, 100);
    // Maps quality 1 to 40 and 100 to 16, where a lower CRF means a better picture. Quality 50
    // gives 40 - 49 * 24 / 99, about 28.1, so 28.
    return int(std::lround(40.0 - double(q - 1) * 24.0 / 99.0));
}

TKVideoOutput videoOutputOf(const TKProject& project, uint8_t exportFormat) {
    const TKProjectSettings& s = project.settings();
    const fs::path work(project.workFolder());
    TKVideoOutput out;
    int w = project.width();
    int h = project.height();
    out.video.fpsNum = 30;
    out.video.fpsDen = 1;
    out.audio.sampleRate = kSoundtrackRate;
    out.audio.channels = 1;
    // Format 7 takes its settings from the video options; any other value passed in is handled as
    // MP4 with the MP4 options.
    if (exportFormat != 7) {
        const TKMp4Options& m = s.mp4Options;
        if (m.customSize) {
            w = m.width;
            h = m.height;
        }
        // H.264 wants even sides.
        w += w % 2;
        h += h % 2;
        // This flag makes exportVideoFile run makeMP4FastStart on the closed file.
        out.mp4 = true;
        out.file = work / (s.swfInfo.fileName + ".mp4");
        useMp4Codecs(out);
        out.video.crf = mp4QualityCrf(m.quality);
        out.backgroundColor = m.backgroundColor;
        out.noAudio = m.noAudio;
    } else {
        const TKVideoOptions& v = s.videoOptions;
        if (v.customSize) {
            w = v.width;
            h = v.height;
        }
        // Indexed by sub-format in the order AVI, WMV, MP4, WebM. An MP4 of 1000 by 562 becomes
        // 1008 by 576.
        static const int kMultiple[4] = {1, 2, 16, 2};
        const uint8_t sub = v.format < 4 ? v.format : 0;
        out.file = work / (v.fileName + videoSubFormatExtension(sub));
        out.backgroundColor = v.backgroundColor;
        out.noAudio = v.noAudio;
        switch (sub) {
        case 1:
            out.container = VideoContainer::Asf;
            out.video.codec = VideoCodec::Wmv2;
            out.audio.codec = AudioCodec::Wmav2;
            out.audio.encoderSampleRate = 44100;
            break;
        case 2:
            useMp4Codecs(out);
            break;
        case 3:
            out.container = VideoContainer::WebM;
            out.video.codec = VideoCodec::Vp8;
            out.audio.codec = AudioCodec::Vorbis;
            out.audio.encoderSampleRate = 44100;
            break;
        default:
            out.container = VideoContainer::Avi;
            // Without compressors the AVI holds raw pictures and PCM sound, whatever names are
            // stored.
            out.video.codec =
                v.useCompressors ? aviVideoCodec(v.videoCompressor) : VideoCodec::RawBgr24;
            out.audio.codec =
                v.useCompressors ? aviAudioCodec(v.audioCompressor) : AudioCodec::PcmS16;
            if (out.audio.codec == AudioCodec::Mp3)
                out.audio.encoderSampleRate = 44100;
            break;
        }
        w = roundUpTo(w, kMultiple[sub]);
        h = roundUpTo(h, kMultiple[sub]);
        // The 4:2:0 encoders of AVI still need even sides.
        if (sub == 0 && out.video.codec != VideoCodec::RawBgr24 &&
            out.video.codec != VideoCodec::Mjpeg) {
            w += w % 2;
            h += h % 2;
        }
        // Set after the rounding, from the final size: 640 by 480 gives 921600 bits per second.
        // The 64-bit factor comes first so that the product is not computed in int.
        if (sub == 1)
            out.video.bitRate = int64_t(3) * w * h;
    }
    // A zero side is raised to 1, so the encoder is not given an empty picture.
    out.video.width = std::max(w, 1);
    out.video.height = std::max(h, 1);
    return out;
}

uint32_t totalExportFrames(TKProject& project, bool noAudio) {
    TKVideoExportList list;
    // Only the frame count is wanted: a soundtrack that cannot be written
    // changes none.
    (void)buildSlideExportList(project, noAudio, list);
    // Building the list is the same work an export does, so the positions must be put back
    // although nothing is rendered.
    list.restorePositions();
    std::error_code ec;
    fs::remove(fs::path(project.workFolder()) / kSoundtrackFileName, ec);
    return list.totalFrames;
}

namespace {

// What every export does at its end, whatever the outcome.
struct ExportTail {
    TKProject& project;
    TKVideoExportList& list;
    TKExportProgress& progress;
    ~ExportTail() {
        // Comes before the canvas is shown again, so that the current slide appears with its
        // restored positions.
        list.restorePositions();
        // The canvas calls are handed to progress to run on the canvas thread, since the export
        // may run on another one.
        progress.onCanvasThread([this] {
            if (TKSlide* current = project.getCurrentSlide())
                slideCanvas(*current).showOnCanvas();
            if (T3DLayerCanvas* canvas = project.canvas())
                canvas->repaint();
        });
        list.records.clear();
        std::error_code ec;
        fs::remove(fs::path(project.workFolder()) / kSoundtrackFileName, ec);
        setVideoExportRunning(false);
    }
};

} // namespace

Status exportVideoFile(TKProject& project, const TKVideoOutput& output, TKExportProgress& progress,
                       TKVideoFrameSource* source) {
    // Deletes the partial output before reporting, so a failed export leaves no broken file under
    // the final name.
    auto failWith = [&](const std::string& text, ErrorKind kind = ErrorKind::Failed) {
        std::error_code ec;
        fs::remove(output.file, ec);
        return Status(kind, text);
    };
    const Status stopped(ErrorKind::Cancelled, "The video export was cancelled.");
    // Tested before the running flag is set and before the tail exists, so this return has nothing
    // to undo.
    if (project.slides().count() == 0)
        return failWith("The movie has no scene.");
    setVideoExportRunning(true);
    progress.setBar(0);
    TKVideoExportList list;
    // Must be declared after the list it refers to and before the encoder and the soundtrack
    // reader. Locals are destroyed in reverse order, so the reader has closed the soundtrack when
    // the tail deletes it; Windows would refuse to delete it while open.
    ExportTail tail{project, list, progress};
    if (Status sound = buildSlideExportList(project, output.noAudio, list, &progress); !sound)
        return failWith(sound.message(), sound.kind());
    if (progress.cancelled())
        return stopped;

    const fs::path soundFile = fs::path(project.workFolder()) / kSoundtrackFileName;
    std::error_code ec;
    // The export goes on as a silent movie if no soundtrack file exists. The same flag chooses the
    // encoder's audio parameters and the writes in the loop, which have to agree.
    const bool withSound = !output.noAudio && fs::is_regular_file(soundFile, ec);
    TKVideoEncoder encoder;
    encoder.setParameters(output.file, output.container, output.video,
                          withSound ? output.audio : AudioParams{});
    if (Status begun = encoder.beginWriting(); !begun)
        return failWith(begun.message());

    TKSceneFrameSource sceneSource(project, progress);
    // A source given by the caller takes the place of the scene renderer; the rest of the export
    // is the same.
    TKVideoFrameSource& frames = source ? *source : sceneSource;
    TKFrameSequencer sequencer(list, frames, project.width(), project.height(), output.video.width,
                               output.video.height, opaqueColour(output.backgroundColor));
    SoundtrackReader sound(soundFile);
    const uint32_t total = list.totalFrames;
    bool cancelled = false;
    for (uint32_t n = 0; n < total; ++n) {
        const QImage* picture = sequencer.next();
        if (!picture) {
            // Joins the worker and ends the writer's use of the file before failWith removes it.
            encoder.abort();
            return failWith(sequencer.failed() ? "A frame of the movie could not be rendered."
                                               : "The movie ended before its last frame.");
        }
        // Each pass adds one picture and one movie frame of sound, which keeps the two in step. A
        // refused write only leaves the loop, because finish below then reports the encoder's
        // first error.
        if (!encoder.writeVideoSample(*picture) ||
            (withSound && !encoder.writeAudioSample(sound.nextFrame(), kSoundtrackFrameSamples)))
            break;
        // Once per 30 pictures, a second of movie time: with 300 frames the first update comes at
        // n = 29 and shows 10 percent. The arithmetic is in double, so large frame counts cannot
        // overflow.
        if (n % 30 == 29) {
            progress.setBar(int(double(n + 1) * 100 / total));
            progress.processMessages();
        }
        // Checked after the write, so a movie cancelled in this loop holds at least one picture.
        if (progress.cancelled()) {
            cancelled = true;
            break;
        }
    }
    // Runs after a cancel too: the part made so far is closed properly and stays on disk.
    if (Status finished = encoder.finish(); !finished)
        return failWith(finished.message());
    if (output.mp4) {
        // Given the number of pictures really written, since a cancelled movie is shorter than
        // total.
        const Result<Mp4FastStartResult> fastStart = makeMP4FastStart(
            output.file.parent_path(), output.file.filename().string(), int(encoder.videoFrames()));
        if (!fastStart)
            return failWith(fastStart.message(), fastStart.error().kind);
    }
    if (cancelled)
        return stopped;
    // The full bar is shown only when nothing failed and nobody cancelled.
    progress.setBar(100);
    return {};
}

} // namespace sc
