#pragma once

// Whether a play marks each great and good judgement "FAST" (early) or "SLOW" (late), kept in the
// preferences; off by default. The marks are only shown: the judging, the result and the replay
// are the same with them or without, and a replay watched shows them as the watcher has chosen.
class EarlyLateMarks {
  public:
    EarlyLateMarks() = delete;
    static constexpr const char* kPreferenceKey = "earlyLateMarks";

    static bool shown();
    static void store(bool shown);
};
