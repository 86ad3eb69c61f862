/*
 * Packs encoded audio files into one wave bank and writes the cue sheet that describes it. For
 * each input, buildBank reads the file, decodes it once to learn its format and true length, then
 * appends the encoded bytes unchanged and records their position. Both results are built in
 * memory, and nothing is written until every input has passed. writeFileAtomically puts each
 * output under a temporary name first and then renames it, with the wave bank going before the cue
 * sheet.
 */
#include "audio/BankBuilder.h"
#include "Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "audio/ByteSource.h"
#include "audio/Decoder.h"

namespace audio {

namespace {

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    auto file = ReadOnlyFile::open(path, error);
    if (!file) {
        return false;
    }
    bytes.resize(static_cast<size_t>(file->size()));
    return file->read(0, bytes.data(), file->size()) == file->size() || fail(error, path + ": read error");
}

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Decodes to the end without keeping the audio: a header's length may be off, the decoder's is not.
int64_t countFrames(Decoder& decoder) {
    std::vector<float> block(static_cast<size_t>(4096 * decoder.channels()));
    int64_t frames = 0;
    // Decoder::read never returns a negative count, so 0 ends the loop: 10000 frames come as 4096,
    // 4096 and 1808, then 0.
    while (const int64_t n = decoder.read(block.data(), 4096)) {
        frames += n;
    }
    return frames;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // The temporary file sits beside the target, because rename can replace a file in one step
    // only within a filesystem. The process id keeps two processes writing the same path apart.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(error, temp + ": " + std::strerror(errno));
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Taken before close and unlink, either of which may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(error, temp + ": " + why);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return fail(error, temp + ": cannot flush to disk");
    }
    // Readers of path see the old file or the complete new one, as the name changes hands only
    // after the data is flushed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail(error, path + ": " + why);
    }
    return true;
}

bool buildBank(const std::vector<BankInput>& inputs, const std::string& cueSheetPath,
               const std::string& waveBankPath, std::string* error, CueSheet* built) {
    if (inputs.size() > kMaxCues) {
        return fail(error, "too many cues");
    }
    CueSheet sheet;
    // Room for the header is reserved first so that the offsets recorded below are already final.
    // The first cue starts at kWaveBankHeaderSize; if it holds 1000 bytes, the second starts 1000
    // bytes later.
    std::vector<uint8_t> waveBank(kWaveBankHeaderSize, 0);
    std::memcpy(waveBank.data(), kWaveBankMagic, 4);
    std::set<int32_t> ids;
    for (const BankInput& input : inputs) {
        const std::string where = "cue " + std::to_string(input.cueId) + " (" + input.path + "): ";
        if (input.cueId < 0 || !ids.insert(input.cueId).second) {
            return fail(error, where + "cue id is negative or given twice");
        }
        std::vector<uint8_t> encoded;
        if (!readWhole(input.path, encoded, error)) {
            return false;
        }
        if (encoded.empty()) {
            return fail(error, where + "empty file");
        }
        std::string why;
        auto decoder = Decoder::open(std::make_shared<MemorySource>(encoded), &why);
        if (!decoder) {
            return fail(error, where + why);
        }
        if (decoder->channels() > kMaxChannels) {
            return fail(error, where + std::to_string(decoder->channels()) + " channels; a cue has 1 or 2");
        }
        if (decoder->sampleRate() < kMinSampleRate || decoder->sampleRate() > kMaxSampleRate) {
            return fail(error, where + "sample rate " + std::to_string(decoder->sampleRate()) +
                                   " Hz is out of range");
        }
        const int64_t frames = countFrames(*decoder);
        if (frames == 0) {
            return fail(error, where + "no audio in the file");
        }
        CueRecord cue;
        cue.id = input.cueId;
        cue.name = std::filesystem::path(input.path).stem().string().substr(0, kMaxCueNameBytes);
        cue.channels = decoder->channels();
        cue.sampleRate = decoder->sampleRate();
        cue.frames = frames;
        cue.lengthMs = lengthMsOf(cue.frames, cue.sampleRate);
        // Decides how Bank::load treats the cue: above the threshold it stays in the file,
        // otherwise it is decoded at load.
        cue.streamed = cue.lengthMs > kStreamAboveMs;
        cue.loop = input.loop;
        cue.offset = static_cast<int64_t>(waveBank.size());
        cue.size = static_cast<int64_t>(encoded.size());
        waveBank.insert(waveBank.end(), encoded.begin(), encoded.end());
        sheet.cues.push_back(std::move(cue));
    }
    sheet.waveBankSize = static_cast<int64_t>(waveBank.size());
    std::vector<uint8_t> header;
    appendU32(header, kWaveBankVersion);
    appendU32(header, static_cast<uint32_t>(sheet.cues.size()));
    appendU32(header, 0);
    // Fills bytes 4 to 15, right after the magic, with the version, the cue count and a zero
    // field. Bank::load reads the version back from bytes 4 to 7.
    std::copy(header.begin(), header.end(), waveBank.begin() + 4);
    if (!writeFileAtomically(waveBankPath, waveBank, error) ||
        !writeFileAtomically(cueSheetPath, encodeCueSheet(sheet), error)) {
        return false;
    }
    if (built) {
        *built = std::move(sheet);
    }
    return true;
}

}  // namespace audio
