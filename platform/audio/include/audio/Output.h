#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace audio {

class Mixer;

// Where the mix goes. An output pulls frames from the mixer, either on a device thread in real time
// or when its host tells it to.
class Output {
  public:
    virtual ~Output() = default;
    // Begins pulling from `mixer` (which outlives the output's use of it); false if the device cannot
    // be opened.
    virtual bool start(Mixer& mixer) = 0;
    virtual void stop() = 0;
    // True when the output pulls on a thread of its own in real time; streamed cues are then decoded
    // ahead on a thread of their own too.
    virtual bool realTime() const = 0;
    // Frames between the newest frame mixed and the one being heard now. Safe from any thread.
    virtual int64_t latencyFrames() const = 0;
};

// The output of headless and fixed-step runs: nothing is played, and the mix advances only when the
// host calls advance(), by exactly the frames it asks for. With 735 frames a frame at 60 frames per
// second, a cue started in frame k reports position 0 in frame k and floor(j × 1000 / 60) ms in
// frame k + j.
//
// A run that keeps no sound says that nobody listens: the mixer then decodes and mixes nothing,
// and lastBlock() is silence, while every status and position moves as before.
class NullOutput final : public Output {
  public:
    static constexpr int kFramesPerFrame = 735;  // 44,100 Hz / 60
    enum class Listener { Someone, NoOne };

    explicit NullOutput(Listener listener = Listener::Someone) : listener_(listener) {}

    bool start(Mixer& mixer) override;
    void stop() override;
    bool realTime() const override { return false; }
    int64_t latencyFrames() const override { return 0; }

    // Decodes what the streams need, then mixes `frames` frames. Call from the game's thread at the
    // start of each frame. Does nothing before start().
    void advance(int frames = kFramesPerFrame);
    // The frames the last advance() mixed, interleaved stereo.
    const std::vector<float>& lastBlock() const { return block_; }

  private:
    Listener listener_;
    Mixer* mixer_ = nullptr;
    std::vector<float> block_;
};

// A device that plays nothing but keeps real time: a thread of its own pulls the mix at 44,100 frames
// a second. The sound system falls back on it when the chosen device cannot be opened, so songs still
// move on in a window without a sound card.
class SilentRealTimeOutput final : public Output {
  public:
    static constexpr int kBlockFrames = 512;

    SilentRealTimeOutput() = default;
    ~SilentRealTimeOutput() override;
    SilentRealTimeOutput(const SilentRealTimeOutput&) = delete;
    SilentRealTimeOutput& operator=(const SilentRealTimeOutput&) = delete;

    bool start(Mixer& mixer) override;
    void stop() override;
    bool realTime() const override { return true; }
    int64_t latencyFrames() const override { return 0; }

  private:
    void run();
    Mixer* mixer_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
};

// Output selection, for the host to make before the game initialises its sound: the window build
// selects the SDL audio device (sdl::SdlAudioOutput), headless and fixed-step runs a NullOutput that
// the frame loop advances. With nothing selected the sound system uses a NullOutput of its own.
void selectOutput(std::shared_ptr<Output> output);
// The output selected last (null if none); the sound system takes it when it initialises.
std::shared_ptr<Output> selectedOutput();

}  // namespace audio
