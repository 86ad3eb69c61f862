/*
 * Drives a draft of a key map the way a player fills it, one key at a time, starting from the
 * default map. The draft asks for one slot after another, the five lanes and then the four moves;
 * a key it accepts moves it on, and a refusal leaves it asking for the same slot. Once complete,
 * its map is compared through the text that KeyLanes::format gives.
 */
#include "info/KeyMapDraft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cause = KeyMapDraft::Refusal::Cause;

// The keys pressed one after another ("skip" keeps the rest), each with what becomes of it.
struct Press {
    const char* key;
    std::optional<Cause> refused = std::nullopt;
    // The slot that already has the key, counted from 0: lanes are 0 to 4, moves 5 to 8. It must
    // be 0 for the refusals that have no holder.
    size_t holder = 0;
};

// Uses EXPECT throughout, since gtest's ASSERT macros cannot return from a function that yields a
// value.
KeyMapDraft pressAll(const std::vector<Press>& presses) {
    KeyMapDraft draft(KeyLanes::defaults());
    for (const Press& p : presses) {
        SCOPED_TRACE(p.key);
        const size_t asked = draft.asking();
        const std::string key = p.key;
        const std::optional<KeyMapDraft::Refusal> r = key == "skip" ? draft.keepTheRest() : draft.take(key);
        EXPECT_EQ(r.has_value(), p.refused.has_value());
        if (r && p.refused) {
            EXPECT_EQ(r->cause, *p.refused);
            EXPECT_EQ(r->holder, p.holder);
            EXPECT_EQ(draft.asking(), asked);  // the same slot again
        }
    }
    return draft;
}

TEST(KeyMapDraft, KeysAreTakenInTurnAndAKeyWithAJobIsRefused) {
    struct Case {
        const char* name;
        std::vector<Press> presses;
        const char* made;  // the map's text once complete, or nothing
    };
    // In the old flick key case Left sits in slot 2, so skip is refused while the left move, slot
    // 7, would still keep its old Left. W and X fill slots 5 and 6, Y fills slot 7, and the last
    // skip has only Right to keep. A key's place in the old map does not block it, as the case
    // with the lanes reversed shows.
    const std::vector<Case> cases = {
        {"nine new keys",
         {{"Z"}, {"X"}, {"C"}, {"M"}, {","}, {"I"}, {"K"}, {"J"}, {"L"}},
         "Z,X,C,M,Comma,I,K,J,L"},
        {"the lanes' old keys in new places",
         {{"K"}, {"J"}, {"Space"}, {"F"}, {"D"}, {"skip"}},
         "K,J,Space,F,D,Up,Down,Left,Right"},
        {"a doubled key, whatever its case",
         {{"A"}, {"a", Cause::Taken, 0}, {"S"}, {"D"}, {"F"}, {"s", Cause::Taken, 1}, {"G"}, {"skip"}},
         "A,S,D,F,G,Up,Down,Left,Right"},
        {"Escape, Enter and what stands for them, and a key without a name",
         {{"Escape", Cause::Reserved},
          {"Return", Cause::Reserved},
          {"Keypad Enter", Cause::Reserved},
          {"AC Back", Cause::Reserved},
          {"Pad A", Cause::Reserved},
          {"Pad Start", Cause::Reserved},
          {"Pad B", Cause::Reserved},
          {"Pad Back", Cause::Reserved},
          {"", Cause::Unnamed},
          {"Pad X"}},
         nullptr},
        {"an old flick key on a lane: the rest cannot keep it",
         {{"A"},
          {"S"},
          {"Left"},
          {"F"},
          {"G"},
          {"skip", Cause::Taken, 2},
          {"W"},
          {"skip", Cause::Taken, 2},
          {"X"},
          {"skip", Cause::Taken, 2},
          {"Y"},
          {"skip"}},
         "A,S,Left,F,G,W,X,Y,Right"},
        {"a flick key given twice",
         {{"A"},
          {"S"},
          {"D"},
          {"F"},
          {"G"},
          {"W"},
          {"w", Cause::Taken, 5},
          {"G", Cause::Taken, 4},
          {"X"},
          {"x", Cause::Taken, 6},
          {"Down"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyMapDraft draft = pressAll(c.presses);
        if (c.made == nullptr) {
            EXPECT_FALSE(draft.complete());
            continue;
        }
        ASSERT_TRUE(draft.complete());
        EXPECT_EQ(KeyLanes::format(draft.map()), c.made);
    }
}

}  // namespace
