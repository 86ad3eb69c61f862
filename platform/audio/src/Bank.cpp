/*
 * Loads a cue sheet with its wave bank and answers lookups by cue id. Bank::load decodes the sheet
 * first, because the sheet says how large the wave bank must be and where each cue's bytes lie.
 * Cues not marked as streamed are then decoded in full and kept in resident_, while streamed ones
 * stay in the file and are reached through encoded. A failed check ends the load with a null
 * pointer, so callers get either a complete bank or none.
 */
#include "audio/Bank.h"
#include "Report.h"

#include <cstring>

namespace audio {

namespace {

bool readCueSheet(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    auto file = ReadOnlyFile::open(path, error);
    if (!file) {
        return false;
    }
    if (file->size() > kMaxCueSheetBytes) {
        return fail(error, path + ": cue sheet too large");
    }
    bytes.resize(static_cast<size_t>(file->size()));
    if (file->read(0, bytes.data(), file->size()) != file->size()) {
        return fail(error, path + ": read error");
    }
    return true;
}

bool checkWaveBankHeader(const ReadOnlyFile& file, const CueSheet& sheet, const std::string& path,
                         std::string* error) {
    // The exact size ties the two files together: a wave bank whose length differs from the one
    // its sheet was written for is turned down before its contents are read.
    if (file.size() != sheet.waveBankSize) {
        return fail(error, path + ": wave bank is " + std::to_string(file.size()) +
                               " bytes, its cue sheet expects " + std::to_string(sheet.waveBankSize));
    }
    uint8_t header[kWaveBankHeaderSize];
    if (file.read(0, header, kWaveBankHeaderSize) != kWaveBankHeaderSize ||
        std::memcmp(header, kWaveBankMagic, 4) != 0) {
        return fail(error, path + ": not a wave bank (bad magic)");
    }
    // Little-endian, with byte 4 lowest. The top byte is widened to unsigned first, as a plain
    // uint8_t would become an int and a shift by 24 could reach its sign bit.
    const uint32_t version =
        header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    if (version != kWaveBankVersion) {
        return fail(error, path + ": wave bank version " + std::to_string(version) + " is not supported");
    }
    return true;
}

}  // namespace

std::shared_ptr<const Bank> Bank::load(const std::string& cueSheetPath, const std::string& waveBankPath,
                                       std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readCueSheet(cueSheetPath, bytes, error)) {
        return nullptr;
    }
    std::shared_ptr<Bank> bank(new Bank());
    std::string why;
    if (!decodeCueSheet(bytes, bank->sheet_, &why)) {
        fail(error, cueSheetPath + ": " + why);
        return nullptr;
    }
    bank->waveBank_ = ReadOnlyFile::open(waveBankPath, error);
    if (!bank->waveBank_ || !checkWaveBankHeader(*bank->waveBank_, bank->sheet_, waveBankPath, error)) {
        return nullptr;
    }
    for (size_t i = 0; i < bank->sheet_.cues.size(); ++i) {
        const CueRecord& cue = bank->sheet_.cues[i];
        bank->index_.emplace(cue.id, i);
        if (cue.streamed) {
            continue;
        }
        // A short cue is decoded whole now, so its size is bounded before any memory is taken.
        if (cue.size > kMaxResidentBytes ||
            cue.frames > kMaxResidentMs * static_cast<int64_t>(cue.sampleRate) / 1000) {
            fail(error,
                 waveBankPath + ": cue " + std::to_string(cue.id) + ": too long to be decoded at load");
            return nullptr;
        }
        std::vector<uint8_t> encoded(static_cast<size_t>(cue.size));
        if (bank->waveBank_->read(cue.offset, encoded.data(), cue.size) != cue.size) {
            fail(error, waveBankPath + ": read error");
            return nullptr;
        }
        DecodedAudio audio;
        // The sheet's frame count is the ceiling, so audio longer than promised stops the decode
        // early; shorter audio gets through here and is caught by the comparison below.
        if (!decodeAll(std::make_shared<MemorySource>(std::move(encoded)), audio, &why, cue.frames)) {
            fail(error, waveBankPath + ": cue " + std::to_string(cue.id) + ": " + why);
            return nullptr;
        }
        if (audio.channels != cue.channels || audio.sampleRate != cue.sampleRate ||
            audio.frames() != cue.frames) {
            fail(error, waveBankPath + ": cue " + std::to_string(cue.id) +
                            ": audio does not match its cue sheet entry");
            return nullptr;
        }
        bank->resident_.emplace(cue.id, std::move(audio));
    }
    return bank;
}

// The pointer refers into the bank's own sheet, so it is valid only while the bank is alive.
const CueRecord* Bank::find(int32_t cueId) const {
    const auto it = index_.find(cueId);
    return it == index_.end() ? nullptr : &sheet_.cues[it->second];
}

// Null for a streamed cue as well as for an unknown id; find tells the two apart.
const DecodedAudio* Bank::resident(int32_t cueId) const {
    const auto it = resident_.find(cueId);
    return it == resident_.end() ? nullptr : &it->second;
}

std::shared_ptr<const ByteSource> Bank::encoded(const CueRecord& cue) const {
    return std::make_shared<FileRegionSource>(waveBank_, cue.offset, cue.size);
}

}  // namespace audio
