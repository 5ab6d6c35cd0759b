// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of produced video and sound files through the outside tools
// ffprobe, ffmpeg and sox.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace sc::test {

struct MediaToolResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs an outside program directly (no shell) and collects its output.
inline MediaToolResult runMediaTool(const QString& program, const QStringList& args,
                                    int timeoutMs = 120000) {
    QProcess p;
    p.start(program, args);
    MediaToolResult r;
    r.started = p.waitForStarted(10000);
    if (!r.started)
        return r;
    p.waitForFinished(timeoutMs);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// "key=value" lines of ffprobe for the first stream of a kind ("v:0",
// "a:0") and the container, as a map; "format.duration" for the file.
inline std::map<std::string, std::string> probeMedia(const std::string& file,
                                                     const QString& stream = "v:0") {
    std::map<std::string, std::string> fields;
    const MediaToolResult r = runMediaTool(
        "ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                    "stream=codec_name,width,height,r_frame_rate,pix_fmt,sample_rate,channels,"
                    "nb_frames,duration,profile:format=duration,format_name",
                    "-of", "flat", QString::fromStdString(file)});
    std::istringstream lines(r.out.toStdString());
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        // streams.stream.0.codec_name -> codec_name
        const size_t dot = key.rfind('.');
        if (key.rfind("format.", 0) == 0)
            fields["format." + key.substr(dot + 1)] = value;
        else
            fields[key.substr(dot + 1)] = value;
    }
    return fields;
}

// The duration of the probed stream, else of the file.
inline double mediaDuration(const std::map<std::string, std::string>& probed) {
    const auto stream = probed.find("duration");
    if (stream != probed.end() && stream->second != "N/A")
        return std::atof(stream->second.c_str());
    const auto file = probed.find("format.duration");
    return file == probed.end() ? -1 : std::atof(file->second.c_str());
}

// The picture ffmpeg decodes at `seconds` (the first frame at or after it),
// as 32-bit pixels; null when decoding fails.
inline QImage decodeVideoFrame(const std::string& file, double seconds, int width, int height) {
    const MediaToolResult r =
        runMediaTool("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file), "-ss",
                                QString::number(seconds, 'f', 3), "-frames:v", "1", "-f",
                                "rawvideo", "-pix_fmt", "bgra", "-"});
    if (r.exitCode != 0 || r.out.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), r.out.constData() + qsizetype(y) * width * 4,
                    size_t(width) * 4);
    return image;
}

// Mean absolute difference of the colour channels of two pictures of one
// size (255 for pictures of different sizes).
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size())
        return 255.0;
    const QImage pa = a.convertToFormat(QImage::Format_RGB32);
    const QImage pb = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x)
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
    return sum / (3.0 * pa.width() * pa.height());
}

// The RMS amplitude (0..1) sox measures in [start, start + length) seconds
// of a sound file; -1 when sox fails.
inline double soundRms(const std::string& file, double start, double length) {
    const MediaToolResult r =
        runMediaTool("sox", {QString::fromStdString(file), "-n", "trim", QString::number(start),
                             QString::number(length), "stat"});
    const std::string text = r.err.toStdString();
    const size_t at = text.find("RMS     amplitude:");
    if (r.exitCode != 0 || at == std::string::npos)
        return -1;
    return std::atof(text.c_str() + at + 18);
}

} // namespace sc::test
