#include "audio/Mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "Stream.h"
#include "audio/Output.h"

namespace audio {

namespace {

enum class Pool { Music, Effects };

// Finished playbacks are remembered per player, so that a burst of touch sounds cannot push the
// song's last position out of memory.
constexpr size_t kEndedRecordsPerPlayer = 64;

constexpr float kVolumeGlideFrames = 256;  // 5.8 ms

// More source frames than any voice can play: a cue that loops runs on for ever.
constexpr int64_t kEndless = INT64_MAX / 4;

// Linear gain ramps: up from 0 over the attack when a sound starts, down to 0 over the release when
// it is stopped. The release falls at the rate of a full fade, from wherever the level is.
struct Envelope {
    enum class Stage { Attack, Sustain, Release, Done };
    Stage stage = Stage::Sustain;
    double level = 1.0;
    double attackStep = 0;
    double releaseStep = 0;
    // Frames of the release still to play. Counted rather than read off the level, whose sum of
    // small steps can miss 0 by a hair and leave a frame of near-silence after the release's end.
    int64_t releaseLeft = 0;

    void begin(int64_t attackFrames) {
        if (attackFrames > 0) {
            stage = Stage::Attack;
            level = 0;
            attackStep = 1.0 / static_cast<double>(attackFrames);
        } else {
            stage = Stage::Sustain;
            level = 1;
        }
    }
    void release(int64_t releaseFrames) {
        stage = Stage::Release;
        releaseStep = 1.0 / static_cast<double>(releaseFrames);
        releaseLeft = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(level * releaseFrames - 1e-9)));
    }
    // The gain for this frame, then steps on.
    double next() {
        const double gain = level;
        if (stage == Stage::Attack) {
            level += attackStep;
            if (level >= 1) {
                level = 1;
                stage = Stage::Sustain;
            }
        } else if (stage == Stage::Release) {
            level -= releaseStep;
            if (--releaseLeft <= 0 || level <= 0) {
                level = 0;
                stage = Stage::Done;
            }
        }
        return gain;
    }
};

struct Voice {
    bool active = false;
    uint32_t id = kNoPlayback;  // kNoPlayback once stopped and only fading out
    int player = -1;
    Pool pool = Pool::Effects;
    uint64_t serial = 0;  // order of starts, for taking the oldest voice
    std::shared_ptr<const Bank> bank;
    const DecodedAudio* pcm = nullptr;
    int64_t pcmFrame = 0;
    std::shared_ptr<Stream> stream;
    // A streamed cue that nobody hears is not decoded: its frames are counted through instead,
    // `countedLeft` of this round, then rounds of `countedRound` (0: the cue does not loop).
    bool counted = false;
    int64_t countedLeft = 0;
    int64_t countedRound = 0;
    bool loop = false;  // a looping short cue wraps here; a looping stream wraps in its decoder
    int channels = 1;
    double step = 1;   // source frames per output frame
    double phase = 0;  // from window[1] towards window[2]
    // Source frames n − 1, n, n + 1 and n + 2 around the one being played (n), as stereo; frames
    // past the end of the audio are silence.
    float window[4][2] = {};
    int primed = 0;     // frames loaded into window[1..3] so far
    int realAhead = 0;  // how many of window[1..3] are audio rather than silence past its end
    bool sourceEnded = false;
    int64_t outFrames = 0;  // output frames this voice has played
    int64_t startMs = 0;
    int64_t releaseMs = 0;
    float volume = 1;
    // A change of volume glides over kVolumeGlideFrames so that it does not click.
    float targetVolume = 1;
    float volumeStep = 0;
    bool paused = false;
    bool finished = false;  // its sound is over; the slot is freed by the next call from outside
    Envelope envelope;
    mutable int64_t lastPositionMs = 0;

    // The next source frame as stereo; a mono frame is heard on both sides.
    Stream::Pull pull(float* frame) {
        Stream::Pull got;
        if (counted) {
            if (countedLeft == 0) {
                if (countedRound == 0) {
                    return Stream::Pull::End;
                }
                countedLeft = countedRound;
            }
            --countedLeft;
            frame[0] = 0;
            got = Stream::Pull::Frame;
        } else if (pcm) {
            if (pcmFrame >= pcm->frames()) {
                if (!loop || pcm->frames() == 0) {
                    return Stream::Pull::End;
                }
                pcmFrame = 0;
            }
            std::copy_n(pcm->samples.data() + pcmFrame * channels, channels, frame);
            ++pcmFrame;
            got = Stream::Pull::Frame;
        } else {
            got = stream->pop(frame);
        }
        if (channels == 1) {
            frame[1] = frame[0];
        }
        return got;
    }

    // Moves the window one source frame on. False if the decoder has fallen behind.
    bool shift() {
        float frame[2] = {0, 0};
        bool real = false;
        if (!sourceEnded) {
            const Stream::Pull got = pull(frame);
            if (got == Stream::Pull::Starved) {
                return false;
            }
            real = got == Stream::Pull::Frame;
            sourceEnded = !real;
            if (!real) {
                frame[0] = frame[1] = 0;
            }
        }
        std::copy_n(&window[1][0], 6, &window[0][0]);
        std::copy_n(frame, 2, window[3]);
        realAhead += (real ? 1 : 0) - (primed == 3 ? 1 : 0);
        return true;
    }

    // Source frames still to be taken before the audio ends.
    int64_t framesLeft() const {
        if (sourceEnded) {
            return 0;
        }
        if (counted) {
            return countedRound > 0 ? kEndless : countedLeft;
        }
        if (pcm) {
            return loop && pcm->frames() > 0 ? kEndless : std::max<int64_t>(0, pcm->frames() - pcmFrame);
        }
        return 0;  // a stream does not know: its decoder does
    }

    // Takes `n` source frames without looking at them, as n pulls would (never past the end).
    void takeUnheard(int64_t n) {
        if (n <= 0) {
            return;
        }
        if (counted) {
            if (n <= countedLeft) {
                countedLeft -= n;
            } else {
                countedLeft = countedRound - (n - countedLeft - 1) % countedRound - 1;
            }
        } else if (pcm) {
            const int64_t total = pcm->frames();
            pcmFrame = loop ? (pcmFrame % total + n - 1) % total + 1 : pcmFrame + n;
        }
    }

    // The sound between window[1] and window[2] at the phase: the frame itself at phase 0,
    // otherwise a cubic Hermite curve through the four frames.
    float at(int side) const {
        const float x0 = window[0][side], x1 = window[1][side], x2 = window[2][side], x3 = window[3][side];
        if (phase == 0) {
            return x1;
        }
        const auto t = static_cast<float>(phase);
        const float c1 = 0.5f * (x2 - x0);
        const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        return ((c3 * t + c2) * t + c1) * t + x1;
    }
};

struct EndedRecord {
    uint32_t id = kNoPlayback;
    int64_t positionMs = 0;
};

// Times beyond a day are clamped first, so no product can overflow.
int64_t msToFrames(int64_t ms, int rate) {
    return ms > 0 ? std::min<int64_t>(ms, 86400000) * rate / 1000 : 0;
}

}  // namespace

struct Mixer::Impl {
    MixerConfig config;
    mutable std::mutex lock;
    std::mutex fillLock;
    std::vector<Voice> voices;
    // One ring per player, and a last one for starts by a player that does not exist.
    std::vector<std::array<EndedRecord, kEndedRecordsPerPlayer>> ended;
    std::vector<size_t> endedNext;
    uint32_t lastId = kNoPlayback;
    uint64_t serial = 0;
    int64_t framesMixed = 0;
    float masterVolume = 1;
    const Output* output = nullptr;

    uint32_t newId() {
        ++lastId;
        if (lastId == kNoPlayback) {
            ++lastId;
        }
        return lastId;
    }

    void remember(int player, uint32_t id, int64_t positionMs) {
        if (id == kNoPlayback) {
            return;
        }
        const size_t ring =
            player >= 0 && player < config.players ? static_cast<size_t>(player) : ended.size() - 1;
        ended[ring][endedNext[ring]] = {id, positionMs};
        endedNext[ring] = (endedNext[ring] + 1) % kEndedRecordsPerPlayer;
    }

    int64_t latency() const { return output ? std::max<int64_t>(0, output->latencyFrames()) : 0; }

    int64_t heardMs(const Voice& v) const {
        const int64_t heard = std::max<int64_t>(0, v.outFrames - latency());
        v.lastPositionMs = std::max(v.lastPositionMs, v.startMs + heard * 1000 / config.outputRate);
        return v.lastPositionMs;
    }

    int64_t finalMs(const Voice& v) const {
        return std::max(v.lastPositionMs, v.startMs + v.outFrames * 1000 / config.outputRate);
    }

    // Ends a voice's playback as far as callers can see; the sound itself may fade on.
    void detach(Voice& v) {
        if (v.id != kNoPlayback) {
            remember(v.player, v.id, finalMs(v));
            v.id = kNoPlayback;
        }
    }

    void silence(Voice& v) {
        detach(v);
        v.finished = true;
    }

    // Frees finished slots. Never called on the output's thread, so no buffer is freed there.
    void reap() {
        for (Voice& v : voices) {
            if (v.active && v.finished) {
                v = Voice{};
            }
        }
    }

    Voice* find(uint32_t id) {
        if (id == kNoPlayback) {
            return nullptr;
        }
        for (Voice& v : voices) {
            if (v.active && !v.finished && v.id == id) {
                return &v;
            }
        }
        return nullptr;
    }
    const Voice* find(uint32_t id) const { return const_cast<Impl*>(this)->find(id); }

    const EndedRecord* findEnded(uint32_t id) const {
        for (const auto& ring : ended) {
            for (const EndedRecord& r : ring) {
                if (r.id == id && id != kNoPlayback) {
                    return &r;
                }
            }
        }
        return nullptr;
    }

    // A free voice of the pool, else the oldest voice of the same player in it, else none.
    Voice* voiceFor(Pool pool, int player) {
        int inPool = 0;
        Voice* free = nullptr;
        Voice* oldestOwn = nullptr;
        for (Voice& v : voices) {
            if (!v.active) {
                free = free ? free : &v;
                continue;
            }
            if (v.pool != pool) {
                continue;
            }
            ++inPool;
            if (v.player == player && (!oldestOwn || v.serial < oldestOwn->serial)) {
                oldestOwn = &v;
            }
        }
        if (inPool < config.voicesPerPool && free) {
            return free;
        }
        if (oldestOwn) {
            detach(*oldestOwn);
            *oldestOwn = Voice{};
            return oldestOwn;
        }
        return nullptr;
    }

    // Set before the output starts pulling; read by start() before it takes the lock.
    std::atomic<bool> heard{true};

    bool advanceWindow(Voice& v);
    static bool plain(const Voice& v);
    bool mixFrame(Voice& v, float* out);
    int mixPlain(Voice& v, float* out, int first, int frames, bool& stopped);
    int64_t countPlain(Voice& v, int64_t frames);
    void mix(Voice& v, float* out, int frames);
};

// Brings the window to the frame to be played now. False when the voice can go no further
// this block: the decoder has fallen behind (silence, and the position waits for it) or the
// audio has ended (the voice is silenced).
bool Mixer::Impl::advanceWindow(Voice& v) {
    while (v.primed < 3) {
        if (!v.shift()) {
            return false;
        }
        ++v.primed;
        if (v.primed == 3) {
            std::copy_n(v.window[1], 2, v.window[0]);  // before the first frame, the first frame
        }
    }
    while (v.phase >= 1) {
        if (!v.shift()) {
            return false;
        }
        v.phase -= 1;
    }
    if (v.realAhead == 0) {
        silence(v);
        return false;
    }
    return true;
}

// A voice at the output's rate, between its attack and its release, at a steady volume: each
// output frame is one source frame at one gain, with nothing to interpolate.
bool Mixer::Impl::plain(const Voice& v) {
    return v.step == 1 && v.primed == 3 && v.envelope.stage == Envelope::Stage::Sustain &&
           v.volume == v.targetVolume;
}

// One output frame, as any voice plays it; false once the voice can go no further this block.
// Without `out` the frame is only counted.
bool Mixer::Impl::mixFrame(Voice& v, float* out) {
    if (!advanceWindow(v)) {
        return false;
    }
    if (v.volume != v.targetVolume) {
        v.volume += v.volumeStep;
        if ((v.volumeStep > 0) == (v.volume >= v.targetVolume)) {
            v.volume = v.targetVolume;
        }
    }
    const auto gain = static_cast<float>(v.envelope.next()) * v.volume * masterVolume;
    if (out) {
        out[0] += v.at(0) * gain;
        out[1] += v.at(1) * gain;
    }
    ++v.outFrames;
    if (v.envelope.stage == Envelope::Stage::Done) {
        silence(v);
        return false;
    }
    v.phase += v.step;
    return true;
}

// The plain path: the frames in order at one gain, from `first` until the block or the audio
// ends. Returns where it stopped; `stopped` when the voice can go no further this block.
int Mixer::Impl::mixPlain(Voice& v, float* out, int first, int frames, bool& stopped) {
    const auto gain = static_cast<float>(v.envelope.level) * v.volume * masterVolume;
    int i = first;
    for (; i < frames; ++i) {
        if (v.phase >= 1) {
            if (!v.shift()) {
                stopped = true;
                return i;
            }
            v.phase = 0;
        }
        if (v.realAhead == 0) {
            silence(v);
            stopped = true;
            return i;
        }
        out[2 * i] += v.window[1][0] * gain;
        out[2 * i + 1] += v.window[1][1] * gain;
        ++v.outFrames;
        v.phase = 1;
    }
    return i;
}

// The plain path when nobody listens: the frames are counted through, as many at once as the
// block and the audio allow. Returns how many.
int64_t Mixer::Impl::countPlain(Voice& v, int64_t frames) {
    // The frame now and those after it that are still audio.
    const int64_t ahead = v.realAhead - (v.phase >= 1 ? 1 : 0) + v.framesLeft();
    const int64_t n = std::min(frames, ahead);
    if (n <= 0) {
        return 0;
    }
    // Each frame but the first moves the window on, and the first too when it stands between two.
    const int64_t shifts = n - 1 + (v.phase >= 1 ? 1 : 0);
    const int64_t taken = std::min(shifts, v.framesLeft());
    v.takeUnheard(taken);
    if (taken < shifts) {
        v.sourceEnded = true;
    }
    v.realAhead -= static_cast<int>(shifts - taken);
    v.outFrames += n;
    v.phase = 1;
    return n;
}

void Mixer::Impl::mix(Voice& v, float* out, int frames) {
    const bool heard = this->heard.load(std::memory_order_relaxed);
    int i = 0;
    while (i < frames) {
        if (plain(v)) {
            if (!heard && (v.counted || v.pcm)) {
                i += static_cast<int>(countPlain(v, frames - i));
                if (i >= frames) {
                    return;
                }
            } else {
                bool stopped = false;
                i = mixPlain(v, out, i, frames, stopped);
                if (stopped) {
                    return;
                }
                continue;
            }
        }
        if (!mixFrame(v, heard ? out + 2 * i : nullptr)) {
            return;
        }
        ++i;
    }
}

Mixer::Mixer(MixerConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->config = config;
    impl_->voices.resize(static_cast<size_t>(std::max(config.voicesPerPool, 1)) * 2);
    impl_->ended.resize(static_cast<size_t>(std::max(config.players, 0)) + 1);
    impl_->endedNext.resize(impl_->ended.size());
}

Mixer::~Mixer() = default;

int Mixer::outputRate() const {
    return impl_->config.outputRate;
}

uint32_t Mixer::start(const StartRequest& request) {
    Impl& m = *impl_;
    // Opening the cue's audio happens before the lock: it may read the wave bank.
    const CueRecord* cue = request.bank ? request.bank->find(request.cueId) : nullptr;
    const DecodedAudio* pcm = cue ? request.bank->resident(cue->id) : nullptr;
    const int rate = m.config.outputRate;
    const int64_t startMs = std::max<int64_t>(0, request.startMs);
    std::shared_ptr<Stream> stream;
    bool counted = false;
    int64_t first = 0;
    // Unheard, a streamed cue is still opened and checked as if it were played, so that what
    // would not play does not play, but it is not decoded.
    const bool heard = m.heard.load(std::memory_order_acquire);
    if (cue && !pcm) {
        auto decoder = Decoder::open(request.bank->encoded(*cue), nullptr);
        if (decoder && decoder->channels() == cue->channels && decoder->sampleRate() == cue->sampleRate) {
            first = msToFrames(startMs, cue->sampleRate);
            if (first == 0 || (first < cue->frames && decoder->seek(first))) {
                if (heard) {
                    stream = std::make_shared<Stream>(std::move(decoder), first, cue->loop ? cue->frames : 0);
                    stream->fill(Stream::kStartFrames);
                } else {
                    counted = true;
                }
            }
        }
    }

    std::lock_guard guard(m.lock);
    m.reap();
    const uint32_t id = m.newId();
    // A start time at or past the cue's end leaves nothing to play.
    const bool inside =
        pcm ? msToFrames(startMs, cue->sampleRate) < pcm->frames() : stream != nullptr || counted;
    const bool playable = cue && inside && request.player >= 0 && request.player < m.config.players;
    Voice* v = playable ? m.voiceFor(pcm ? Pool::Effects : Pool::Music, request.player) : nullptr;
    if (!v) {
        m.remember(request.player, id, 0);
        return id;
    }
    v->active = true;
    v->id = id;
    v->player = request.player;
    v->pool = pcm ? Pool::Effects : Pool::Music;
    v->serial = ++m.serial;
    v->bank = request.bank;
    v->pcm = pcm;
    v->stream = std::move(stream);
    v->counted = counted;
    v->countedLeft = counted ? std::max<int64_t>(0, cue->frames - first) : 0;
    v->countedRound = counted && cue->loop ? cue->frames : 0;
    v->loop = cue->loop;
    v->channels = cue->channels;
    v->step = static_cast<double>(cue->sampleRate) / rate;
    v->startMs = startMs;
    v->lastPositionMs = startMs;
    v->pcmFrame = pcm ? msToFrames(startMs, cue->sampleRate) : 0;
    v->volume = v->targetVolume = request.volume;
    v->releaseMs = request.releaseMs;
    v->envelope.begin(msToFrames(request.attackMs, rate));
    return id;
}

void Mixer::stop(uint32_t playbackId) {
    std::lock_guard guard(impl_->lock);
    Impl& m = *impl_;
    m.reap();
    Voice* v = m.find(playbackId);
    if (!v) {
        return;
    }
    const int64_t releaseFrames = msToFrames(v->releaseMs, m.config.outputRate);
    if (releaseFrames > 0 && !v->paused) {
        m.detach(*v);
        v->envelope.release(releaseFrames);
    } else {
        m.silence(*v);
    }
}

void Mixer::stopPlayer(int player) {
    std::vector<uint32_t> ids;
    {
        std::lock_guard guard(impl_->lock);
        for (const Voice& v : impl_->voices) {
            if (v.active && !v.finished && v.player == player && v.id != kNoPlayback) {
                ids.push_back(v.id);
            }
        }
    }
    for (uint32_t id : ids) {
        stop(id);
    }
}

void Mixer::stopBank(const Bank* bank, int player) {
    std::lock_guard guard(impl_->lock);
    for (Voice& v : impl_->voices) {
        if (v.active && !v.finished && v.bank.get() == bank && v.id != kNoPlayback &&
            (player == kAnyPlayer || v.player == player)) {
            impl_->silence(v);
        }
    }
    impl_->reap();
}

void Mixer::pausePlayer(int player, bool paused) {
    std::lock_guard guard(impl_->lock);
    impl_->reap();
    for (Voice& v : impl_->voices) {
        if (v.active && !v.finished && v.player == player) {
            v.paused = paused;
        }
    }
}

void Mixer::updatePlayer(int player, float volume, int64_t releaseMs) {
    std::lock_guard guard(impl_->lock);
    impl_->reap();
    for (Voice& v : impl_->voices) {
        if (v.active && !v.finished && v.player == player && v.id != kNoPlayback) {
            v.targetVolume = volume;
            v.volumeStep = (volume - v.volume) / kVolumeGlideFrames;
            v.releaseMs = releaseMs;
        }
    }
}

int Mixer::status(uint32_t playbackId) const {
    std::lock_guard guard(impl_->lock);
    const Voice* v = impl_->find(playbackId);
    if (!v) {
        return kRemoved;
    }
    if (v->stream && v->outFrames == 0 && v->primed == 0 && !v->stream->ready()) {
        return kPreparing;
    }
    return kPlaying;
}

int64_t Mixer::position(uint32_t playbackId) const {
    std::lock_guard guard(impl_->lock);
    if (const Voice* v = impl_->find(playbackId)) {
        return impl_->heardMs(*v);
    }
    const EndedRecord* r = impl_->findEnded(playbackId);
    return r ? r->positionMs : -1;
}

void Mixer::attachOutput(const Output* output) {
    std::lock_guard guard(impl_->lock);
    impl_->output = output;
}

void Mixer::render(float* out, int frames, std::atomic<int64_t>* stampOut, int64_t stamp) {
    std::fill_n(out, static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard guard(impl_->lock);
    for (Voice& v : impl_->voices) {
        if (v.active && !v.finished && !v.paused) {
            impl_->mix(v, out, frames);
        }
    }
    impl_->framesMixed += frames;
    if (stampOut) {
        stampOut->store(stamp, std::memory_order_release);
    }
}

void Mixer::fillStreams() {
    std::lock_guard fillGuard(impl_->fillLock);
    std::array<std::shared_ptr<Stream>, 64> streams;
    size_t count = 0;
    {
        std::lock_guard guard(impl_->lock);
        impl_->reap();
        for (const Voice& v : impl_->voices) {
            if (v.active && !v.finished && v.stream && count < streams.size()) {
                streams[count++] = v.stream;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        streams[i]->fill();
    }
}

int64_t Mixer::framesMixed() const {
    std::lock_guard guard(impl_->lock);
    return impl_->framesMixed;
}

int Mixer::activeVoices() const {
    std::lock_guard guard(impl_->lock);
    return static_cast<int>(std::count_if(impl_->voices.begin(), impl_->voices.end(),
                                          [](const Voice& v) { return v.active && !v.finished; }));
}

std::vector<uint32_t> Mixer::playbacksOf(int player) const {
    std::lock_guard guard(impl_->lock);
    std::vector<const Voice*> found;
    for (const Voice& v : impl_->voices) {
        if (v.active && !v.finished && v.id != kNoPlayback && v.player == player) {
            found.push_back(&v);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Voice* a, const Voice* b) { return a->serial < b->serial; });
    std::vector<uint32_t> ids;
    for (const Voice* v : found) {
        ids.push_back(v->id);
    }
    return ids;
}

void Mixer::setHeard(bool heard) {
    std::lock_guard guard(impl_->lock);
    impl_->heard.store(heard, std::memory_order_release);
}

void Mixer::setMasterVolume(float volume) {
    std::lock_guard guard(impl_->lock);
    impl_->masterVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 4.0f) : 1.0f;
}

}  // namespace audio
