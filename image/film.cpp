// Films through FFmpeg's libraries: libavcodec encodes (libx264, libvpx-vp9,
// gif), libavformat writes the container, libswscale turns RGB into the
// encoders' 4:2:0 YUV at the same size.
#include "image/film.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "host/host.h"
#include "image/picture.h"

struct Film {
    FilmKind kind = FilmKind::none;
    std::string path;
    std::FILE* file = nullptr;  // the new video file, written whole or not at all
    int width = 0, height = 0;
    int32_t frames = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    std::vector<uint8_t> rgb;      // one frame in 8-bit RGB
    std::vector<uint8_t> indices;  // the picture screen read back
};

namespace {

uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

std::string av_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    return text;
}

// The muxer writes through the host's atomic file: libavformat's own file
// protocol would write in place.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_bytes(void* opaque, const uint8_t* bytes, int count) {
#else
int write_bytes(void* opaque, uint8_t* bytes, int count) {
#endif
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(count), static_cast<std::FILE*>(opaque)) != static_cast<size_t>(count))
        return AVERROR(errno ? errno : EIO);
    return count;
}

int64_t seek_bytes(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<std::FILE*>(opaque);
    if (whence & AVSEEK_SIZE) return -1;  // not known here; the muxers do without
    if (std::fseek(f, static_cast<long>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno ? errno : EIO);
    return std::ftell(f);
}

void release_codec(Film& f) {
    avcodec_free_context(&f.codec);
    av_frame_free(&f.frame);
    av_packet_free(&f.packet);
    sws_freeContext(f.scale);
    f.scale = nullptr;
    if (f.format) {
        if (f.format->pb) {
            av_freep(&f.format->pb->buffer);
            avio_context_free(&f.format->pb);
        }
        avformat_free_context(f.format);
        f.format = nullptr;
    }
}

// Everything freed and the new file taken away (unless the process's end
// already did that).
void abandon(Film* film) {
    release_codec(*film);
    if (film->file && host_atomic_pending(film->file)) host_atomic_abort(film->file);
    delete film;
}

int failed(std::string& reason, const char* what, int error) {
    reason = std::string(what) + ": " + av_text(error);
    return -2;
}

// Sends one frame (null: the end) and writes every packet that comes out.
int encode(Film& f, AVFrame* frame, std::string& reason) {
    int r = avcodec_send_frame(f.codec, frame);
    if (r < 0) return failed(reason, "Error encoding film", r);
    for (;;) {
        r = avcodec_receive_packet(f.codec, f.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 1;
        if (r < 0) return failed(reason, "Error encoding film", r);
        av_packet_rescale_ts(f.packet, f.codec->time_base, f.stream->time_base);
        f.packet->stream_index = f.stream->index;
        r = av_interleaved_write_frame(f.format, f.packet);
        if (r < 0) return failed(reason, "Error writing film", r);
    }
}

const AVCodec* find_encoder(FilmKind kind) {
    const AVCodec* c = nullptr;
    switch (kind) {
        case FilmKind::mp4:
            c = avcodec_find_encoder_by_name("libx264");
            return c ? c : avcodec_find_encoder(AV_CODEC_ID_H264);
        case FilmKind::webm:
            c = avcodec_find_encoder_by_name("libvpx-vp9");
            return c ? c : avcodec_find_encoder(AV_CODEC_ID_VP9);
        case FilmKind::gif: return avcodec_find_encoder(AV_CODEC_ID_GIF);
        default: return nullptr;
    }
}

// The encoder, the container and the first bytes of the temporary file.
int open_video(Film& f, std::string& reason) {
    const char* muxer = f.kind == FilmKind::mp4 ? "mp4" : f.kind == FilmKind::webm ? "webm" : "gif";
    int r = avformat_alloc_output_context2(&f.format, nullptr, muxer, f.path.c_str());
    if (r < 0 || !f.format) return failed(reason, "Error starting film", r < 0 ? r : AVERROR(ENOMEM));
    const AVCodec* encoder = find_encoder(f.kind);
    if (!encoder) {
        reason = f.kind == FilmKind::mp4    ? "No H.264 encoder in FFmpeg's libraries!"
                 : f.kind == FilmKind::webm ? "No VP9 encoder in FFmpeg's libraries!"
                                            : "No GIF encoder in FFmpeg's libraries!";
        return -2;
    }
    f.stream = avformat_new_stream(f.format, nullptr);
    f.codec = avcodec_alloc_context3(encoder);
    f.frame = av_frame_alloc();
    f.packet = av_packet_alloc();
    if (!f.stream || !f.codec || !f.frame || !f.packet) return failed(reason, "Error starting film", AVERROR(ENOMEM));

    AVCodecContext& c = *f.codec;
    const bool yuv = f.kind != FilmKind::gif;
    c.width = f.width;
    c.height = f.height;
    c.time_base = AVRational{1, films.fps};
    c.framerate = AVRational{films.fps, 1};
    c.pix_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_PAL8;
    c.thread_count = films.threads;
    if (yuv) {
        // What swscale makes from RGB by default, said in the stream so that
        // players turn it back the same way.
        c.color_range = AVCOL_RANGE_MPEG;
        c.colorspace = AVCOL_SPC_SMPTE170M;
        c.color_primaries = AVCOL_PRI_SMPTE170M;
        c.color_trc = AVCOL_TRC_SMPTE170M;
    }
    if (f.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (f.kind == FilmKind::mp4) {
        // superfast keeps a 320 x 200 film well above 200 frames a second on
        // one core with the render; crf 18 looks like the picture.
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "18", 0);
    } else if (f.kind == FilmKind::webm) {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "30", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    }
    r = avcodec_open2(f.codec, encoder, &options);
    av_dict_free(&options);
    if (r < 0) return failed(reason, "Error starting film", r);
    r = avcodec_parameters_from_context(f.stream->codecpar, f.codec);
    if (r < 0) return failed(reason, "Error starting film", r);
    f.stream->time_base = c.time_base;
    f.stream->avg_frame_rate = c.framerate;

    f.file = host_atomic_open(f.path.c_str());
    if (!f.file) return failed(reason, "Error writing film", AVERROR(errno ? errno : EIO));
    constexpr int io_bytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_bytes));
    f.format->pb = buffer ? avio_alloc_context(buffer, io_bytes, 1, f.file, nullptr, write_bytes, seek_bytes) : nullptr;
    if (!f.format->pb) {
        av_free(buffer);
        return failed(reason, "Error starting film", AVERROR(ENOMEM));
    }
    f.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    r = avformat_write_header(f.format, nullptr);
    if (r < 0) return failed(reason, "Error writing film", r);

    f.frame->format = c.pix_fmt;
    f.frame->width = f.width;
    f.frame->height = f.height;
    r = av_frame_get_buffer(f.frame, 0);
    if (r < 0) return failed(reason, "Error starting film", r);
    if (yuv) {
        f.scale = sws_getContext(f.width, f.height, AV_PIX_FMT_RGB24, f.width, f.height, AV_PIX_FMT_YUV420P,
                                 SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!f.scale) return failed(reason, "Error starting film", AVERROR(ENOMEM));
    }
    return 1;
}

void palette_rgb(const uint8_t* palette, uint8_t out[768]) {
    for (int i = 0; i < 768; ++i) out[i] = to8(palette[i]);
}

}  // namespace

void FilmCloser::operator()(Film* film) const {
    if (film) abandon(film);
}

int film_open(FilmHandle& film, const char* path, int width, int height, std::string& reason) {
    film.reset();
    reason.clear();
    auto f = FilmHandle(new Film);
    f->kind = film_kind(path);
    f->path = path;
    f->width = width;
    f->height = height;
    f->rgb.resize(static_cast<size_t>(width) * height * 3);
    f->indices.resize(static_cast<size_t>(width) * height);
    if (f->kind == FilmKind::none) {
        reason = "Not a film name!";
        return -2;
    }
    if (films.fps < film_fps_lo || films.fps > film_fps_hi) {
        reason = "Frame rate out of range!";
        return -2;
    }
    if (f->kind != FilmKind::png) {
        av_log_set_level(AV_LOG_QUIET);  // failures come back as results and reasons
        if (open_video(*f, reason) != 1) return -2;  // the handle abandons it
    }
    film = std::move(f);
    return 1;
}

int film_add_frame(Film& f, const uint8_t* indices, const uint8_t* palette, std::string& reason) {
    uint8_t rgb_palette[768];
    palette_rgb(palette, rgb_palette);
    const size_t pixels = static_cast<size_t>(f.width) * f.height;
    if (f.kind == FilmKind::gif) {
        const int r = av_frame_make_writable(f.frame);
        if (r < 0) return failed(reason, "Error encoding film", r);
        for (int y = 0; y < f.height; ++y)
            std::memcpy(f.frame->data[0] + static_cast<ptrdiff_t>(y) * f.frame->linesize[0],
                        indices + static_cast<size_t>(y) * f.width, static_cast<size_t>(f.width));
        // The frame's own palette, 0xAARRGGBB in native order.
        auto* entries = reinterpret_cast<uint32_t*>(f.frame->data[1]);
        for (int i = 0; i < 256; ++i)
            entries[i] = 0xFF000000u | static_cast<uint32_t>(rgb_palette[3 * i]) << 16 |
                         static_cast<uint32_t>(rgb_palette[3 * i + 1]) << 8 | rgb_palette[3 * i + 2];
    } else {
        for (size_t i = 0; i < pixels; ++i) std::memcpy(&f.rgb[3 * i], &rgb_palette[3 * indices[i]], 3);
    }
    if (f.kind == FilmKind::png) {
        const std::string name = film_frame_path(f.path.c_str(), f.frames);
        if (!host_write_png(name.c_str(), f.width, f.height, f.rgb.data())) {
            reason = "Error writing file!";
            return -2;
        }
        ++f.frames;
        return 1;
    }
    if (f.kind != FilmKind::gif) {
        const int r = av_frame_make_writable(f.frame);
        if (r < 0) return failed(reason, "Error encoding film", r);
        const uint8_t* source[1] = {f.rgb.data()};
        const int stride[1] = {3 * f.width};
        sws_scale(f.scale, source, stride, 0, f.height, f.frame->data, f.frame->linesize);
    }
    f.frame->pts = f.frames;
    if (encode(f, f.frame, reason) != 1) return -2;
    ++f.frames;
    return 1;
}

int film_add_picture(Film& f, std::string& reason) {
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    for (int y = 0; y < f.height; ++y)
        picture_read_row(0, f.width, y, &f.indices[static_cast<size_t>(y) * f.width]);
    return film_add_frame(f, f.indices.data(), palette, reason);
}

int film_finish(FilmHandle& film, std::string& reason) {
    reason.clear();
    if (!film) return 1;
    Film& f = *film;
    if (f.kind == FilmKind::png || f.frames == 0) {
        film.reset();  // nothing more to write; a video of no frames is not made
        return 1;
    }
    if (encode(f, nullptr, reason) != 1) {
        film.reset();
        return -2;
    }
    int r = av_write_trailer(f.format);
    if (r >= 0) {
        avio_flush(f.format->pb);
        r = f.format->pb->error;
    }
    if (r < 0) {
        film.reset();
        return failed(reason, "Error writing film", r);
    }
    release_codec(f);
    std::FILE* file = f.file;
    f.file = nullptr;  // committed or gone, either way no longer ours
    errno = 0;
    if (!host_atomic_commit(file)) {
        film.reset();
        return failed(reason, "Error writing film", AVERROR(errno ? errno : EIO));
    }
    film.reset();
    return 1;
}

int32_t film_frames(const Film& film) { return film.frames; }
