#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "play/KeyLanes.h"

// A key map being made one key at a time: the five lanes' keys from the left, then the up, down,
// left and right moves' keys, each asked in turn. A key is refused when it already has a job in
// the map being made, and so are the keys that keep their jobs on every screen (Escape and
// Enter, and what stands for them) and a key without a name. The slots not yet given can keep the
// keys they had (the panel offers that for the moves).
class KeyMapDraft {
  public:
    static constexpr size_t kLaneSlots = terms::kLanes;
    static constexpr size_t kSlots = kLaneSlots + KeyLanes::kMoves;

    struct Refusal {
        enum class Cause { Reserved, Unnamed, Taken };
        Cause cause;
        std::string key;
        size_t holder = 0;  // the slot that has the key, for Taken
    };

    // Starts from the map in use: its keys stay until a slot is given a new one.
    explicit KeyMapDraft(KeyLanes::Map current);

    // The slot asked now: 0 to kLaneSlots − 1 are the lanes, then the moves; kSlots once complete.
    size_t asking() const { return given_; }
    bool asksLane() const { return given_ < kLaneSlots; }
    bool complete() const { return given_ == kSlots; }
    // Whether a slot has its new key yet.
    bool given(size_t slot) const { return slot < given_; }
    // A slot's key: the new one once given, the one in use until then.
    const std::string& keyOf(size_t slot) const;

    // The key for the slot asked, or why it is refused (the same slot is asked again then).
    std::optional<Refusal> take(const std::string& key);
    // The slots not given yet keep the keys they had, which completes the map; refused when one of
    // those keys is now another slot's.
    std::optional<Refusal> keepTheRest();

    // The map as made so far (slots not given with their keys in use).
    const KeyLanes::Map& map() const { return map_; }

  private:
    std::string& slot(size_t index);
    // The first of the slots before `before` that has this key.
    std::optional<size_t> holderOf(const std::string& key, size_t before) const;

    KeyLanes::Map map_;
    size_t given_ = 0;
};
