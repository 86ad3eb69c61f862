/*
 * Checks how a comma-separated text of key names becomes a map of five lane keys and four move
 * keys, and how such a map is written back as text. parse gives an optional map and, when it
 * refuses, leaves the reason in the string passed to it. format gives the text that must go back
 * through parse to the same map. The reasons are compared word for word, so rewording one means
 * changing the tables here too.
 */
#include "play/KeyLanes.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyLanes, TheDefaultMap) {
    const KeyLanes::Map map = KeyLanes::defaults();
    EXPECT_EQ(map.lanes, (std::array<std::string, 5>{"D", "F", "Space", "J", "K"}));
    EXPECT_EQ(map.moves, (std::array<std::string, 4>{"Up", "Down", "Left", "Right"}));
}

TEST(KeyLanes, MapsFromPreferencesText) {
    std::string why;
    // Spaces around a name are dropped and those inside it are kept: " S " is S, while Keypad
    // Enter stays whole. Five names leave the moves at the arrows.
    const auto five = KeyLanes::parse(" S , D,F ,J,Keypad Enter", &why);
    ASSERT_TRUE(five.has_value()) << why;
    EXPECT_EQ(five->lanes, (std::array<std::string, 5>{"S", "D", "F", "J", "Keypad Enter"}));
    EXPECT_EQ(five->moves, (std::array<std::string, 4>{"Up", "Down", "Left", "Right"}));
    const auto nine = KeyLanes::parse("A,S,D,F,G,I,K,J,L", &why);
    ASSERT_TRUE(nine.has_value()) << why;
    EXPECT_EQ(nine->moves, (std::array<std::string, 4>{"I", "K", "J", "L"}));
}

// The comma separates the names, so the comma keys are spelt out; every other name, stored maps
// included, means what it meant.
TEST(KeyLanes, TheCommaKeysAreSpeltOut) {
    struct Case {
        const char* text;
        std::array<std::string, 5> lanes;
        std::array<std::string, 4> moves;
    };
    const std::array<std::string, 4> arrows{"Up", "Down", "Left", "Right"};
    // A spelling counts only as the whole trimmed name, in either case of letters: comma becomes
    // the comma key, but Commas stays an ordinary name.
    for (const Case& c : {Case{"Z,X,C,M,Comma", {"Z", "X", "C", "M", ","}, arrows},
                          Case{"comma, keypad comma ,A,S,D", {",", "Keypad ,", "A", "S", "D"}, arrows},
                          Case{"A,S,D,F,G,Comma,.,M,/", {"A", "S", "D", "F", "G"}, {",", ".", "M", "/"}},
                          Case{"Commas,Keypad,D,F,G", {"Commas", "Keypad", "D", "F", "G"}, arrows},
                          Case{"S,D,F,J,K,Up,Down,Left,Right", {"S", "D", "F", "J", "K"}, arrows}}) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto map = KeyLanes::parse(c.text, &why);
        ASSERT_TRUE(map.has_value()) << why;
        EXPECT_EQ(map->lanes, c.lanes);
        EXPECT_EQ(map->moves, c.moves);
    }
    std::string why;
    // Both spellings become the same name before duplicates are sought, so the reason shows the
    // key itself.
    EXPECT_FALSE(KeyLanes::parse("Comma,F,Space,J,comma", &why).has_value());
    EXPECT_EQ(why, "the key , is given two jobs");
}

TEST(KeyLanes, AMapThatGivesAKeyTwoJobsOrLacksOneIsRefused) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The count is checked before the names: an empty text is one empty name, refused for its
    // count and not for key 1 lacking a name. Duplicates are sought with the default moves filled
    // in, which is how Up on lane 5 clashes.
    for (const Case c :
         {Case{"D,F,Space,J,D", "the key D is given two jobs"},
          {"D,F,Space,j,J", "the key J is given two jobs"},
          {"D,F,Space,J,Up", "the key Up is given two jobs"},  // a default move key
          {"D,F,Space,J,K,Up,Down,Left,K", "the key K is given two jobs"},
          {"D,F,,J,K", "key 3 has no name"},
          {"D,F,Space,J", "it names 4 keys; it needs the 5 lanes' keys, then optionally the 4 moves' keys"},
          {"", "it names 1 keys; it needs the 5 lanes' keys, then optionally the 4 moves' keys"},
          {"D,F,Space,J,K,Up",
           "it names 6 keys; it needs the 5 lanes' keys, then optionally the 4 moves' keys"}}) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(KeyLanes::parse(c.text, &why).has_value());
        EXPECT_EQ(why, c.reason);
    }
}

// What the key settings write reads back as the map written, the comma keys included.
TEST(KeyLanes, TheFormatReadsBackAsTheSameMap) {
    struct Case {
        KeyLanes::Map map;
        const char* text;
    };
    const std::array<std::string, 4> arrows{"Up", "Down", "Left", "Right"};
    // The arrows are written out too, although parse would fill them in after five names.
    for (const Case& c :
         {Case{KeyLanes::defaults(), KeyLanes::kDefaultMap},
          Case{{{"Z", "X", "C", "M", ","}, arrows}, "Z,X,C,M,Comma,Up,Down,Left,Right"},
          Case{{{"Keypad ,", "Keypad 5", ",", "Left Shift", "Keypad Enter"}, {"I", "K", "J", "L"}},
               "Keypad Comma,Keypad 5,Comma,Left Shift,Keypad Enter,I,K,J,L"},
          Case{{{"A", "S", "D", "F", "G"}, {",", ".", "/", ";"}}, "A,S,D,F,G,Comma,.,/,;"},
          Case{{{"Pad X", "Pad Y", "Pad Left Shoulder", "[", "'"},
                {"Pad Up", "Pad Down", "Pad Left", "Pad Right"}},
               "Pad X,Pad Y,Pad Left Shoulder,[,',Pad Up,Pad Down,Pad Left,Pad Right"}}) {
        SCOPED_TRACE(c.text);
        const std::string text = KeyLanes::format(c.map);
        EXPECT_EQ(text, c.text);
        std::string why;
        const auto back = KeyLanes::parse(text, &why);
        ASSERT_TRUE(back.has_value()) << why;
        EXPECT_EQ(back->lanes, c.map.lanes);
        EXPECT_EQ(back->moves, c.map.moves);
    }
}

}  // namespace
