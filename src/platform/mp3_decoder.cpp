// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

// Input callbacks handed to libmpg123: the decoder reads either its file
// descriptor or its memory block, so both paths share one open routine.
struct Mp3DecoderIo {
    // A read interrupted by a signal (EINTR) is tried again, because libmpg123 would take the
    // negative result for a read error. Any other result goes back unchanged, including 0 at the
    // end of the file.
    static ssize_t readFd(void* h, void* buf, size_t n) {
        auto* d = static_cast<Mp3Decoder*>(h);
        for (;;) {
            const ssize_t r = ::read(d->m_fd, buf, n);
            if (r >= 0 || errno != EINTR)
                return r;
        }
    }
    static off_t seekFd(void* h, off_t pos, int whence) {
        return ::lseek(static_cast<Mp3Decoder*>(h)->m_fd, pos, whence);
    }
    static ssize_t readMem(void* h, void* buf, size_t n) {
        auto* d = static_cast<Mp3Decoder*>(h);
        const size_t size = d->m_memory->size();
        // The inner min keeps the unsigned subtraction from wrapping. With 1000 bytes, position
        // 900 and n 4096, take is 100; the next call takes 0, which tells libmpg123 that the input
        // is over.
        const size_t take = std::min(n, size - std::min(d->m_memoryPos, size));
        if (take)
            std::memcpy(buf, d->m_memory->data() + d->m_memoryPos, take);
        d->m_memoryPos += take;
        return static_cast<ssize_t>(take);
    }
    static off_t seekMem(void* h, off_t pos, int whence) {
        auto* d = static_cast<Mp3Decoder*>(h);
        const auto size = static_cast<off_t>(d->m_memory->size());
        off_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<off_t>(d->m_memoryPos);
        else if (whence == SEEK_END)
            base = size;
        else if (whence != SEEK_SET)
            return -1;
        // Positions from 0 up to and including size are accepted, so a seek to the very end works
        // and the next read gives 0. With size 1000, SEEK_END and pos -128 lead to 872. A refused
        // seek leaves m_memoryPos as it was.
        const off_t target = base + pos;
        if (target < 0 || target > size)
            return -1;
        d->m_memoryPos = static_cast<size_t>(target);
        return target;
    }
    // The callbacks must be in place before mpg123_open_handle(), whose pointer argument comes
    // back to them as h. No cleanup callback is given, since Mp3Decoder::close() releases the
    // descriptor and the memory itself.
    static bool attachFd(mpg123_handle* mh, Mp3Decoder*) {
        return mpg123_replace_reader_handle(mh, readFd, seekFd, nullptr) == MPG123_OK;
    }
    static bool attachMem(mpg123_handle* mh, Mp3Decoder*) {
        return mpg123_replace_reader_handle(mh, readMem, seekMem, nullptr) == MPG123_OK;
    }
};

namespace {

void initLibrary() {
    // Decoders may be constructed on several threads at once; call_once makes the others wait
    // until the first call has finished.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

Mp3Decoder::Mp3Decoder() {
    initLibrary();
}

Mp3Decoder::~Mp3Decoder() {
    close();
}

// close() must run before the status is set up for the caller, and it leaves m_status alone.
// Callers build text from the library's message first, as the handle it comes from is deleted
// here.
Status Mp3Decoder::fail(ErrorKind kind, const std::string& text) {
    close();
    m_status = Status(kind, text);
    return m_status;
}

Status Mp3Decoder::openFile(const std::filesystem::path& file) {
    close();
    m_status = {};
    m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return fail(errno == ENOENT ? ErrorKind::Missing : ErrorKind::Io,
                    file.string() + ": " + std::strerror(errno));
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that will be read. A
    // directory can be opened read-only without an error and is turned away here.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(ErrorKind::Missing, file.string() + ": not a regular file");
    m_inputSize = st.st_size;
    return openHandle(&Mp3DecoderIo::attachFd);
}

// The pointer is taken by value, so the bytes survive close() dropping m_memory even when the
// caller hands in the block that is already open.
Status Mp3Decoder::openMemory(std::shared_ptr<const std::vector<uint8_t>> data) {
    close();
    m_status = {};
    if (!data)
        return fail(ErrorKind::Missing, "no data");
    m_memory = std::move(data);
    m_memoryPos = 0;
    m_inputSize = static_cast<int64_t>(m_memory->size());
    return openHandle(&Mp3DecoderIo::attachMem);
}

// Shared second half of both open calls; attach picks the input callbacks. The output formats are
// set before the stream is opened, because libmpg123 chooses among them when it meets the first
// frame. Each failure leaves through fail(), which also deletes the half-prepared handle.
Status Mp3Decoder::openHandle(bool (*attach)(mpg123_handle_struct*, Mp3Decoder*)) {
    int err = MPG123_OK;
    m_handle = mpg123_new(nullptr, &err);
    if (!m_handle)
        return fail(ErrorKind::Failed, std::string("MP3 decoder: ") + mpg123_plain_strerror(err));
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every rate, mono or stereo, as signed 16-bit: the decoder never
    // converts rate or channels.
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (!attach(m_handle, this) || mpg123_open_handle(m_handle, this) != MPG123_OK)
        return fail(ErrorKind::Failed, std::string("MP3 decoder: ") + mpg123_strerror(m_handle));
    // Counting the frames gives the exact length; it reads headers only.
    if (mpg123_scan(m_handle) != MPG123_OK)
        return fail(ErrorKind::Failed, std::string("MP3 decoder: ") + mpg123_strerror(m_handle));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK ||
        (channels != 1 && channels != 2) || rate <= 0)
        return fail(ErrorKind::Malformed, "Not an MPEG audio file, or a damaged one.");
    // This format stays fixed until close(): readFrame() compares later format changes with it and
    // derives the sample layout from it.
    m_channels = channels;
    m_sampleRate = static_cast<int>(rate);
    const off_t length = mpg123_length(m_handle);
    // mpg123_length() answers a negative number on failure, which is stored as length 0.
    m_length = length > 0 ? length : 0;
    return {};
}

// The handle goes first, because the library reads through m_fd or m_memory as long as it is open.
// Calling this on a closed decoder does no harm. m_status is kept, so a failure can still be read
// afterwards.
void Mp3Decoder::close() {
    if (m_handle) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
    m_handle = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_memory.reset();
    m_memoryPos = 0;
    m_channels = 0;
    m_sampleRate = 0;
    m_length = 0;
    m_inputSize = 0;
    m_failed = false;
    m_ended = false;
    m_foreign = false;
}

int Mp3Decoder::readFrame(int16_t* buffer, bool& end) {
    end = false;
    if (!m_handle || m_ended) {
        end = true;
        return 0;
    }
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        // audio points into the library's own buffer, which the next decode call may overwrite, so
        // the samples are copied out before returning.
        const int r = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(m_handle, &rate, &channels, &encoding);
            // Frames of another format are damage taken for a frame (or a
            // foreign stream glued on); their audio is dropped until the
            // stream's own format returns.
            m_foreign = rate != m_sampleRate || channels != m_channels;
            if (bytes == 0 || m_foreign)
                continue;
        } else if (r == MPG123_DONE) {
            m_ended = true;
            end = true;
            return 0;
        } else if (r != MPG123_OK) {
            // Setting m_ended as well makes later calls report the end at once instead of decoding
            // again after the error.
            m_failed = true;
            m_ended = true;
            m_status = Status(ErrorKind::Malformed,
                              std::string("MP3 decoder: ") + mpg123_strerror(m_handle));
            end = true;
            return 0;
        }
        // A format change is reported once, and the frames after it come back as plain MPG123_OK.
        // m_foreign remembers the change so that those frames are dropped too.
        if (bytes == 0 || m_foreign)
            continue;
        const auto* pcm = reinterpret_cast<const int16_t*>(audio);
        // A sample has 2 bytes: 4608 bytes of stereo give 4608 / 4 = 1152 frames, 1152 bytes of
        // mono give 576. The upper limit keeps the copy inside the caller's buffer.
        const size_t frames =
            std::min<size_t>(bytes / (2 * static_cast<size_t>(m_channels)), kMaxFrameSamples);
        if (m_channels == 1) {
            std::memcpy(buffer, pcm, frames * 2);
        } else {
            // Interleaved pairs are split into two halves: pcm[2] goes to buffer[1] and pcm[3] to
            // buffer[1153].
            for (size_t i = 0; i < frames; ++i) {
                buffer[i] = pcm[2 * i];
                buffer[kMaxFrameSamples + i] = pcm[2 * i + 1];
            }
        }
        return static_cast<int>(frames);
    }
}

void Mp3Decoder::progress(int64_t& done, int64_t& total) const {
    total = m_inputSize;
    done = 0;
    if (m_handle) {
        const off_t pos = mpg123_tell_stream(m_handle);
        // The library's offset can be negative on error, so it is held within 0 and the input
        // size.
        done = std::clamp<int64_t>(pos, 0, m_inputSize);
    }
    // A finished stream counts as fully done even if the offset stopped short of the last byte.
    if (m_ended)
        done = total;
}

int64_t Mp3Decoder::positionSamples() const {
    if (!m_handle)
        return 0;
    const off_t pos = mpg123_tell(m_handle);
    return pos > 0 ? pos : 0;
}

bool Mp3Decoder::seekSample(int64_t sample) {
    if (!m_handle || sample < 0)
        return false;
    const off_t r = mpg123_seek(m_handle, static_cast<off_t>(sample), SEEK_SET);
    if (r < 0)
        return false;
    // Without this, readFrame() would go on reporting the end after a seek back from it. A failed
    // seek leaves the flag unchanged.
    m_ended = false;
    return true;
}

} // namespace sc
