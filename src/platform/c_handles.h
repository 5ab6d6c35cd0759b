// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <curl/curl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace sc {

// Owners of the C libraries' handles (media libraries, libcurl), so that
// every early return frees what was opened.

struct AVInputContextDeleter {
    // The library wants the pointer's address so that it can null it; here that only clears the
    // local parameter. unique_ptr never calls a deleter with null.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using AVInputContextPtr = std::unique_ptr<AVFormatContext, AVInputContextDeleter>;

// An output file of the muxer: its I/O context is closed with it.
struct AVOutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        // Freeing the context does not close its I/O, so that comes first, while pb can still be
        // reached. Formats flagged AVFMT_NOFILE handle their own I/O and are left alone. Once pb
        // is set, oformat must be set too.
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using AVOutputContextPtr = std::unique_ptr<AVFormatContext, AVOutputContextDeleter>;

struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;

struct AVFrameDeleter {
    // Also drops the frame's references to its data buffers; a buffer shared with another frame
    // lives on until its last reference goes.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;

struct AVPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;

struct SwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

struct SwrContextDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

struct AVAudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;

struct CurlEasyDeleter {
    // An easy handle should be removed from its multi handle before either is cleaned up, so the
    // owner's destruction order matters.
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlSlistDeleter {
    // Frees the whole chain, so the pointer must own the head of the list. libcurl does not copy a
    // list given as an option; keep it alive until the transfer is over.
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// An option dictionary; free it through its address, as the library does.
class AVDictionaryHolder {
public:
    AVDictionaryHolder() = default;
    ~AVDictionaryHolder() { av_dict_free(&m_dict); }
    // A copy would hold the same pointer and free the dictionary twice.
    AVDictionaryHolder(const AVDictionaryHolder&) = delete;
    AVDictionaryHolder& operator=(const AVDictionaryHolder&) = delete;
    bool set(const char* key, const char* value) {
        // With flags 0 the library copies both strings and replaces an existing entry with the
        // same key. A null value removes the entry.
        return av_dict_set(&m_dict, key, value, 0) >= 0;
    }
    // Library calls that take options may replace the dictionary with one holding the entries they
    // did not use; the destructor then frees that one.
    AVDictionary** address() { return &m_dict; }

private:
    AVDictionary* m_dict = nullptr;
};

} // namespace sc
