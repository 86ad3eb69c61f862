#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/ByteSource.h"
#include "audio/CueSheet.h"
#include "audio/Decoder.h"

namespace audio {

// A loaded bank: the cue sheet read whole, the wave bank kept open. Short cues are decoded at load;
// streamed cues are decoded while they play, straight from the wave bank file.
class Bank {
  public:
    // Reads and checks both files on the calling thread. Returns null, with the reason in `error`,
    // for a bank that is missing, truncated or malformed; nothing of it is then kept.
    static std::shared_ptr<const Bank> load(const std::string& cueSheetPath, const std::string& waveBankPath,
                                            std::string* error);

    const std::vector<CueRecord>& cues() const { return sheet_.cues; }
    const CueRecord* find(int32_t cueId) const;
    bool exists(int32_t cueId) const { return find(cueId) != nullptr; }

    // The decoded audio of a short cue, or null for a streamed one.
    const DecodedAudio* resident(int32_t cueId) const;
    // The encoded file of a cue, read straight from the wave bank.
    std::shared_ptr<const ByteSource> encoded(const CueRecord& cue) const;

  private:
    Bank() = default;
    CueSheet sheet_;
    std::unordered_map<int32_t, size_t> index_;
    std::unordered_map<int32_t, DecodedAudio> resident_;
    std::shared_ptr<const ReadOnlyFile> waveBank_;
};

// The largest cue sheet a bank may have; it is read whole.
inline constexpr int64_t kMaxCueSheetBytes = 4 << 20;
// The most a cue that is not streamed may hold: it is decoded whole when the bank loads.
inline constexpr int64_t kMaxResidentBytes = 16 << 20;
inline constexpr int64_t kMaxResidentMs = 60000;

}  // namespace audio
