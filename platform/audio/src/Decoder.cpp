/*
 * Decodes audio from a ByteSource with libsndfile into interleaved float samples, either piece by
 * piece through Decoder or whole through decodeAll. libsndfile calls back into Io for its bytes,
 * and Io keeps the read position, which ByteSource reads take as an argument. The Io object must
 * outlive the open handle, since the library holds a raw pointer to it. Format and header length
 * are taken at open; the true length shows only when read returns 0.
 */
#include "audio/Decoder.h"

#include <sndfile.h>

#include <algorithm>

namespace audio {

// libsndfile pulls the bytes through these callbacks, so a decoder never needs a file name.
struct Decoder::Io {
    std::shared_ptr<const ByteSource> source;
    sf_count_t position = 0;

    static sf_count_t length(void* self) { return static_cast<Io*>(self)->source->size(); }
    // A target past the end is accepted, as the sources in ByteSource.cpp then simply read 0
    // bytes; only a position before the start is refused.
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto* io = static_cast<Io*>(self);
        sf_count_t base = 0;
        if (whence == SEEK_CUR) {
            base = io->position;
        } else if (whence == SEEK_END) {
            base = io->source->size();
        }
        const sf_count_t target = base + offset;
        if (target < 0) {
            return -1;
        }
        io->position = target;
        return target;
    }
    static sf_count_t read(void* destination, sf_count_t count, void* self) {
        auto* io = static_cast<Io*>(self);
        const int64_t n = io->source->read(io->position, destination, count);
        io->position += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<Io*>(self)->position; }
};

std::unique_ptr<Decoder> Decoder::open(std::shared_ptr<const ByteSource> source, std::string* error) {
    std::unique_ptr<Decoder> decoder(new Decoder());
    decoder->io_ = std::make_unique<Io>();
    decoder->io_->source = std::move(source);
    static SF_VIRTUAL_IO callbacks{&Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&callbacks, SFM_READ, &info, decoder->io_.get());
    if (!file) {
        if (error) {
            *error = std::string("not decodable audio (") + sf_strerror(nullptr) + ")";
        }
        return nullptr;
    }
    // Handed over before the checks below, so an early return closes the handle through the
    // destructor.
    decoder->file_ = file;
    if (info.channels <= 0 || info.samplerate <= 0) {
        if (error) {
            *error = "audio without channels or sample rate";
        }
        return nullptr;
    }
    // Integer formats are scaled to -1..1 rather than delivered at their integer range.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    decoder->channels_ = info.channels;
    decoder->sampleRate_ = info.samplerate;
    decoder->frames_ = std::max<sf_count_t>(info.frames, 0);
    return decoder;
}

Decoder::~Decoder() {
    if (file_) {
        sf_close(static_cast<SNDFILE*>(file_));
    }
}

int64_t Decoder::read(float* destination, int64_t frames) {
    if (frames <= 0) {
        return 0;
    }
    const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(file_), destination, frames);
    // An error looks like the end of the audio: both give 0.
    return n > 0 ? n : 0;
}

// True only if the decoder landed exactly on the frame asked for.
bool Decoder::seek(int64_t frame) {
    return sf_seek(static_cast<SNDFILE*>(file_), frame, SEEK_SET) == frame;
}

bool decodeAll(std::shared_ptr<const ByteSource> source, DecodedAudio& out, std::string* error,
               int64_t maxFrames) {
    auto decoder = Decoder::open(std::move(source), error);
    if (!decoder) {
        return false;
    }
    out.channels = decoder->channels();
    out.sampleRate = decoder->sampleRate();
    out.samples.clear();
    constexpr int64_t kBlock = 4096;
    const auto channels = static_cast<size_t>(out.channels);
    // The header's length is only a hint, and an untrusted one: reserve no more than a few seconds.
    out.samples.reserve(static_cast<size_t>(std::min<int64_t>(decoder->framesInHeader(), 1 << 18)) *
                        channels);
    for (;;) {
        const size_t used = out.samples.size();
        // Grows by a full block, then shrinks to what was decoded; at the end n is 0 and the size
        // returns to used.
        out.samples.resize(used + kBlock * channels);
        const int64_t n = decoder->read(out.samples.data() + used, kBlock);
        out.samples.resize(used + static_cast<size_t>(n) * channels);
        if (n == 0) {
            break;
        }
        // Checked after each block, so at most one block of excess is ever held. With maxFrames at
        // 10000, audio of 12000 frames fails on the third block.
        if (out.frames() > maxFrames) {
            out.samples.clear();
            if (error) {
                *error = "more audio than expected";
            }
            return false;
        }
    }
    return true;
}

}  // namespace audio
