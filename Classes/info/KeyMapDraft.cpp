/*
 * Fills a copy of a key map slot by slot, with given_ as both the slot asked next and the count of
 * slots settled. take() moves it on by one and keepTheRest() to the end. A refusal changes
 * nothing, so the same slot stays asked.
 */
#include "info/KeyMapDraft.h"

#include <utility>

#include "engine/Keyboard.h"

KeyMapDraft::KeyMapDraft(KeyLanes::Map current) : map_(std::move(current)) {}

const std::string& KeyMapDraft::keyOf(size_t index) const {
    return index < kLaneSlots ? map_.lanes.at(index) : map_.moves.at(index - kLaneSlots);
}

std::string& KeyMapDraft::slot(size_t index) {
    return index < kLaneSlots ? map_.lanes.at(index) : map_.moves.at(index - kLaneSlots);
}

std::optional<size_t> KeyMapDraft::holderOf(const std::string& key, size_t before) const {
    for (size_t i = 0; i < before; ++i) {
        if (engine::sameKeyName(keyOf(i), key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<KeyMapDraft::Refusal> KeyMapDraft::take(const std::string& key) {
    if (complete()) {
        return std::nullopt;
    }
    if (engine::isBackKey(key) || engine::isConfirmKey(key)) {
        return Refusal{Refusal::Cause::Reserved, key};
    }
    if (key.empty()) {
        return Refusal{Refusal::Cause::Unnamed, key};
    }
    // Only slots already given count here, so two lanes can swap keys: the second lane's old key
    // is free for the first.
    if (const std::optional<size_t> holder = holderOf(key, given_)) {
        return Refusal{Refusal::Cause::Taken, key, *holder};
    }
    slot(given_) = key;
    ++given_;
    return std::nullopt;
}

std::optional<KeyMapDraft::Refusal> KeyMapDraft::keepTheRest() {
    // Each kept key is checked against all slots before it, other kept ones included.
    for (size_t i = given_; i < kSlots; ++i) {
        if (const std::optional<size_t> holder = holderOf(keyOf(i), i)) {
            return Refusal{Refusal::Cause::Taken, keyOf(i), *holder};
        }
    }
    given_ = kSlots;
    return std::nullopt;
}
