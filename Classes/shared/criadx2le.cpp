/*
 * Ties four numbered slots to four audio players and the banks they play from, all kept in one
 * shared SoundState. Playing needs initialize() first: before it, and again after finalize(),
 * player look-ups give null and the playback calls do nothing or return a neutral value. A bank is
 * loaded into a slot, a cue is started by slot and cue id, and the playback id that comes back is
 * the handle for stopping it and for asking its position and status. Banks are reference-counted,
 * so slots can share one and still be released separately.
 */
#include "shared/criadx2le.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/Bank.h"
#include "audio/Engine.h"
#include "audio/Output.h"
#include "engine/FileUtils.h"
#include "engine/Utf8.h"

namespace {

constexpr int kPlayers = 4;
constexpr const char* kSettingsFile = "sound/SoundGame.acf";
constexpr const char* kDspBusSetting = "normal";

// Which files a bank was loaded from, as they were then: a slot asked for the same files, unchanged,
// shares the bank another slot holds (the effect bank sits in three slots) instead of reading and
// decoding it again. A file replaced since has another inode or time and is loaded anew.
struct BankFiles {
    // Identifies a file's state without reading it: size and time show a file rewritten in place,
    // device and inode one put in its place under the same path.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::string acb, awb;
    Stamp acbStamp, awbStamp;
    bool operator==(const BankFiles&) const = default;

    static Stamp stampOf(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return {};
        }
        // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
        return {st.st_dev, st.st_ino, st.st_size,
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    static BankFiles of(const std::string& acb, const std::string& awb) {
        return {acb, awb, stampOf(acb), stampOf(awb)};
    }
};

// The arrays run in parallel: players[i] plays from banks[i], and bankFiles[i] describes banks[i]
// and is blank while that slot is empty. The players come from the engine and are not deleted
// here.
struct SoundState {
    audio::Engine* engine = nullptr;  // from initialize() to finalize()
    std::array<audio::Player*, kPlayers> players{};
    std::array<std::shared_ptr<const audio::Bank>, kPlayers> banks{};
    std::array<BankFiles, kPlayers> bankFiles{};
    int initialised = 0;
    std::string loadError;
};

SoundState& state() {
    static SoundState s;
    return s;
}

// Null while the sound system is not set up and for an index outside 0 to 3, so callers need to
// test only the pointer.
audio::Player* player(int index) {
    SoundState& s = state();
    return s.initialised && index >= 0 && index < kPlayers ? s.players[static_cast<size_t>(index)] : nullptr;
}

const audio::Bank* bank(int slot) {
    return slot >= 0 && slot < kPlayers ? state().banks[static_cast<size_t>(slot)].get() : nullptr;
}

// The fixed buffers of a bank path hold 255 bytes and a terminator; a longer path is refused.
bool usablePath(const char* path) {
    // strnlen stops at the limit, so an unterminated buffer is not read beyond 256 bytes. A path
    // of 255 bytes passes and one of 256 is refused.
    return path && ::strnlen(path, criadx2le::kMaxPathBytes) < criadx2le::kMaxPathBytes && path[0] != '\0';
}

std::string resolve(const char* path) {
    return engine::FileUtils::instance().fullPathFor(path);
}

}  // namespace

void criadx2le::initialize() {
    SoundState& s = state();
    if (s.initialised) {
        return;
    }
    ++s.initialised;
    audio::MixerConfig config;
    // The 735 frames that the header gives for one fixed step are 44100 / 60, so this rate and
    // that number have to change together.
    config.outputRate = 44100;
    config.voicesPerPool = 6;
    config.players = kPlayers;
    s.engine = new audio::Engine(config);
    s.engine->start(audio::selectedOutput());
    // The game runs without its settings file too, at the mixer's defaults, and says so once.
    const std::string settings = resolve(kSettingsFile);
    // This text stands when the look-up finds nothing, because registerSettings() is then not
    // called. The message below puts it straight after "the audio settings file".
    std::string why = std::string(kSettingsFile) + " cannot be found";
    if (!settings.empty() && s.engine->registerSettings(settings, &why)) {
        s.engine->attachDspBusSetting(kDspBusSetting);
    } else {
        std::fprintf(stderr, "velnari: the audio settings file %s; sound plays at the mixer's defaults\n",
                     engine::utf8Excerpt(why, 300).c_str());
    }
    for (int i = 0; i < kPlayers; ++i) {
        s.players[static_cast<size_t>(i)] = s.engine->createPlayer();
    }
}

void criadx2le::finalize() {
    SoundState& s = state();
    if (!s.initialised) {
        return;
    }
    // Stopping needs the players, and releasing a bank asks the engine's mixer to stop its sounds,
    // so both have to happen before the engine is deleted.
    stopAll();
    for (int slot = 0; slot < kPlayers; ++slot) {
        releaseAcbFile(slot);
    }
    delete s.engine;  // stops the output and joins the decoder
    s.engine = nullptr;
    // These pointers came from the engine just deleted and must not outlive it.
    s.players = {};
    s.initialised = 0;
}

bool criadx2le::loadAcbFile(int slot, const char* acbPath, const char* awbPath) {
    SoundState& s = state();
    std::string& why = s.loadError;
    why.clear();
    if (slot < 0 || slot >= kPlayers || !usablePath(acbPath) || !usablePath(awbPath)) {
        why = "no such bank slot, or a bank path is empty or too long";
        return false;
    }
    auto& held = s.banks[static_cast<size_t>(slot)];
    if (held) {
        why = "bank slot " + std::to_string(slot) + " is in use";
        return false;
    }
    const std::string acb = resolve(acbPath);
    const std::string awb = resolve(awbPath);
    // Pairs each path as the caller gave it with its resolved form, so that the error names the
    // file the caller asked for.
    for (const auto& [name, found] : {std::pair{acbPath, &acb}, std::pair{awbPath, &awb}}) {
        if (found->empty()) {
            why = std::string(name) + " cannot be found";
            return false;
        }
    }
    // Stamped before the files are read: if one is replaced during the load, the older stamp is
    // kept, and the next request for it does not match and loads it anew.
    const BankFiles files = BankFiles::of(acb, awb);
    for (int other = 0; other < kPlayers; ++other) {
        // The slot being filled is known to be empty here, so it cannot match itself.
        if (s.banks[static_cast<size_t>(other)] && s.bankFiles[static_cast<size_t>(other)] == files) {
            held = s.banks[static_cast<size_t>(other)];
            s.bankFiles[static_cast<size_t>(slot)] = files;
            return true;
        }
    }
    // A failed load leaves the slot empty, and its reason goes through `why` into loadError().
    held = audio::Bank::load(acb, awb, &why);
    if (held) {
        s.bankFiles[static_cast<size_t>(slot)] = files;
    }
    return held != nullptr;
}

// The reference is to the one shared string, which the next loadAcbFile() clears; copy it to keep
// the text.
const std::string& criadx2le::loadError() {
    return state().loadError;
}

bool criadx2le::alreadyLoadAcbFile(int slot) {
    return bank(slot) != nullptr;
}

// Does nothing for an empty or invalid slot, so it can be called twice. It also works without an
// engine, since loading a bank does not need one.
void criadx2le::releaseAcbFile(int slot) {
    SoundState& s = state();
    if (slot < 0 || slot >= kPlayers || !s.banks[static_cast<size_t>(slot)]) {
        return;
    }
    // Only this slot's player plays from it: another slot sharing the bank keeps its sounds.
    if (s.engine) {
        s.engine->mixer().stopBank(s.banks[static_cast<size_t>(slot)].get(), slot);
    }
    // Gives up this slot's reference only; another slot holding the same bank keeps it alive.
    s.banks[static_cast<size_t>(slot)].reset();
    s.bankFiles[static_cast<size_t>(slot)] = {};
}

uint32_t criadx2le::playCueById(int index, int cueId) {
    audio::Player* p = player(index);
    if (!p) {
        return audio::kNoPlayback;
    }
    p->setCue(state().banks[static_cast<size_t>(index)], cueId);
    return p->start();
}

uint32_t criadx2le::playStartTime(int index, uint32_t stopId, int cueId, int64_t startMs) {
    audio::Player* p = player(index);
    if (!p) {
        return audio::kNoPlayback;
    }
    state().engine->stop(stopId);
    // The start time belongs to the player, so it is set before start(). A later playCueById() on
    // the same index does not reset it.
    p->setStartTime(startMs);
    p->setCue(state().banks[static_cast<size_t>(index)], cueId);
    return p->start();
}

void criadx2le::playStartTimeDelete(int index) {
    if (audio::Player* p = player(index)) {
        p->setStartTime(0);
    }
}

void criadx2le::stop(uint32_t playbackId) {
    if (state().engine) {
        state().engine->stop(playbackId);
    }
}

void criadx2le::stopAll(int index) {
    if (audio::Player* p = player(index)) {
        p->stop();
    }
}

void criadx2le::stopAll() {
    // Each index goes through the one-player overload, which skips players that do not exist.
    for (int index : {1, 0, 2, 3}) {
        stopAll(index);
    }
}

void criadx2le::pause(int index, int paused) {
    if (audio::Player* p = player(index)) {
        p->pause(paused != 0);
    }
}

void criadx2le::setVolume(int index, float volume) {
    if (audio::Player* p = player(index)) {
        p->setVolume(volume);
        // Carries the new level to sounds that are already playing.
        p->updateAll();
    }
}

void criadx2le::attackReleaseTime(int index, int64_t attackMs, int64_t releaseMs) {
    if (audio::Player* p = player(index)) {
        p->setEnvelopeAttackTime(static_cast<float>(attackMs));
        p->setEnvelopeReleaseTime(static_cast<float>(releaseMs));
    }
}

void criadx2le::attackReleaseDetach(int index) {
    if (audio::Player* p = player(index)) {
        p->setEnvelopeAttackTime(0);
        p->setEnvelopeReleaseTime(0);
    }
}

// Playback ids are looked up in the engine as a whole, so no player index is needed.
int64_t criadx2le::getSequence(uint32_t playbackId) {
    return state().engine ? state().engine->position(playbackId) : -1;
}

int criadx2le::getStatus(uint32_t playbackId) {
    return state().engine ? state().engine->status(playbackId) : terms::kStatusRemoved;
}

bool criadx2le::musicExist(int slot, int cueId) {
    const audio::Bank* b = bank(slot);
    return b && b->exists(cueId);
}

// On failure `info` is left as it was; a null `info` also gives false, even when the cue exists.
bool criadx2le::musicInfomation(int slot, int cueId, CueInfo* info) {
    const audio::Bank* b = bank(slot);
    const audio::CueRecord* cue = b ? b->find(cueId) : nullptr;
    if (!cue || !info) {
        return false;
    }
    info->id = cue->id;
    info->name = cue->name;
    info->length = cue->lengthMs;
    info->channels = cue->channels;
    info->sampleRate = cue->sampleRate;
    return true;
}

const audio::Bank* criadx2le::bank(int slot) {
    // The leading :: picks the file's own helper; without it the name would find this member and
    // call itself without end.
    return ::bank(slot);
}

audio::Engine* criadx2le::engine() {
    return state().engine;
}
