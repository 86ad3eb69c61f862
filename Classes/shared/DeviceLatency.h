#pragma once

// The sound and input latency of this device in ms, kept in the preferences: every play reads the
// song position this much earlier than the song reports it, so that notes, judgements and their
// timing line up with what the player hears and does. 0, the default, changes nothing; the
// per-play timing offset is apart from it.
class DeviceLatency {
  public:
    DeviceLatency() = delete;
    static constexpr const char* kPreferenceKey = "deviceLatency";
    // Far beyond any device's delay; a stored figure past it is taken at the limit.
    static constexpr int kLimitMs = 300;

    static int limited(int ms);
    static int stored();
    static void store(int ms);
};
