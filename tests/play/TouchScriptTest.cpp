/*
 * Feeds short scripts to TouchScript::parse and checks both halves of what comes back: the events,
 * ordered by time, and the problems, each tied to a line number. A line is either a touch (time,
 * phase, id, x, y) or a key (time, the word key, down or up, key name). The malformed cases put
 * one bad line after good ones, so a wrong line number shows up as well as a missed problem.
 */
#include "play/auto/TouchScript.h"

#include <gtest/gtest.h>

namespace {

TEST(TouchScript, ReadsEventsAndSkipsCommentsAndBlankLines) {
    // Mixes what the reader must take as one format: runs of spaces, tabs, a comment after an
    // event, a CRLF ending, a line of blanks only and a last line with no newline.
    const TouchScript script = TouchScript::parse(
        "# 100 BPM: a note every 2400 ms on lane 3\n"
        "\n"
        "2400  began 1 320 241     # on time: perfect\r\n"
        "2416.5\tended 1 320.5 -241\n"
        "   \n"
        "2500 moved 19 0 0\n"
        "2600 cancelled 0 640 1136");
    ASSERT_TRUE(script.ok()) << script.describeProblems("s");
    ASSERT_EQ(script.events().size(), 4u);
    const TouchEvent& first = script.events()[0];
    EXPECT_EQ(first.timeMs, 2400.0);
    EXPECT_EQ(first.phase, engine::TouchPhase::Began);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.location, (engine::Vec2{320, 241}));
    EXPECT_EQ(script.events()[1].timeMs, 2416.5);
    EXPECT_EQ(script.events()[1].location, (engine::Vec2{320.5f, -241}));
    EXPECT_EQ(script.events()[2].phase, engine::TouchPhase::Moved);
    EXPECT_EQ(script.events()[3].phase, engine::TouchPhase::Cancelled);
}

// The two events at 1000 ms must stay in file order: a sort that is not stable could put the lift
// of finger 0 before its press.
TEST(TouchScript, OrdersEventsByTimeKeepingTheFileOrderOfTies) {
    const TouchScript script = TouchScript::parse(
        "3000 began 2 74 241\n"
        "1000 began 0 74 241\n"
        "1000 ended 0 74 241\n");
    ASSERT_TRUE(script.ok());
    ASSERT_EQ(script.events().size(), 3u);
    EXPECT_EQ(script.events()[0].phase, engine::TouchPhase::Began);
    EXPECT_EQ(script.events()[0].id, 0);
    EXPECT_EQ(script.events()[1].phase, engine::TouchPhase::Ended);
    EXPECT_EQ(script.events()[2].id, 2);
}

TEST(TouchScript, NamesTheLineOfEveryMalformedEvent) {
    struct Case {
        const char* line;
    };
    // Each case breaks one field or the number of fields. The words nan and inf and the
    // overflowing 1e400 must not pass as numbers, 99999999999 does not fit a 32-bit id, and phase
    // names are case-sensitive.
    for (const Case c : {Case{"2400 began 1 320"},
                         {"2400 began 1 320 241 7"},
                         {"soon began 1 320 241"},
                         {"2400 pressed 1 320 241"},
                         {"2400 began -1 320 241"},
                         {"2400 began 1.5 320 241"},
                         {"2400 began 1 left 241"},
                         {"2400 began 1 320 nan"},
                         {"inf began 1 320 241"},
                         {"2400 began 1 320 1e400"},
                         {"2400 began 99999999999 320 241"},
                         {"2400 BEGAN 1 320 241"}}) {
        SCOPED_TRACE(c.line);
        const TouchScript script =
            TouchScript::parse(std::string("# header\n1000 began 0 74 241\n") + c.line + "\n");
        ASSERT_EQ(script.problems().size(), 1u);
        EXPECT_EQ(script.problems()[0].line, 3);
        EXPECT_FALSE(script.ok());
        // Finding the text at position 0 makes this a prefix test; the wording after it is left
        // open.
        EXPECT_EQ(script.describeProblems("play.txt").rfind("play.txt:3: ", 0), 0u);
    }
}

TEST(TouchScript, KeyLinesNameTheKeyAsTheRestOfTheLine) {
    const TouchScript script = TouchScript::parse(
        "2400 key down D        # lane 1\n"
        "2400.5 key down Keypad Enter\n"
        "2500 key up D\n"
        "2500 began 3 320 241\n");
    ASSERT_TRUE(script.ok()) << script.describeProblems("s");
    ASSERT_EQ(script.events().size(), 4u);
    EXPECT_TRUE(script.events()[0].isKey());
    // The blanks before the trailing comment are not part of the name, while the space inside
    // "Keypad Enter" below is.
    EXPECT_EQ(script.events()[0].keyName, "D");
    EXPECT_TRUE(script.events()[0].keyDown);
    EXPECT_EQ(script.events()[1].timeMs, 2400.5);
    EXPECT_EQ(script.events()[1].keyName, "Keypad Enter");
    EXPECT_FALSE(script.events()[2].keyDown);
    EXPECT_FALSE(script.events()[3].isKey());
    EXPECT_EQ(script.events()[3].id, 3);

    for (const char* line : {"2400 key down", "2400 key pressed D", "2400 key", "soon key down D"}) {
        SCOPED_TRACE(line);
        const TouchScript bad = TouchScript::parse(std::string("2400 key down F\n") + line + "\n");
        ASSERT_EQ(bad.problems().size(), 1u);
        EXPECT_EQ(bad.problems()[0].line, 2);
    }
}

TEST(TouchScript, AFileThatCannotBeReadIsAProblem) {
    const TouchScript script = TouchScript::load("/nonexistent/velnari/input.txt");
    EXPECT_FALSE(script.ok());
    EXPECT_TRUE(script.events().empty());
}

}  // namespace

// What a message quotes of the script is a short excerpt with its control bytes escaped.
TEST(TouchScript, MessagesQuoteAShortEscapedExcerpt) {
    using namespace std::string_literals;
    struct Case {
        std::string line, message;
    };
    // The first field is 3,000,001 characters long but only 40 are quoted, then "...". The s
    // suffix on the second case keeps its NUL byte, where a plain literal would end the string at
    // "be".
    for (const Case& c : {
             Case{std::string(3'000'000, '7') + "x began 1 320 241",
                  "TIME is not a number of milliseconds: '" + std::string(40, '7') + "...'"},
             Case{"2400 be\0gan 1 320 241"s, "PHASE is not began, moved, ended or cancelled: 'be\\x00gan'"},
             Case{"2400 began \x1b[2J 320 241", "ID is not a touch id (a whole number from 0): '\\x1B[2J'"},
             Case{"2400 began 1 \xff 241", "X is not a coordinate: '\\xFF'"},
         }) {
        SCOPED_TRACE(c.message);
        const TouchScript script = TouchScript::parse(c.line + "\n");
        ASSERT_EQ(script.problems().size(), 1u);
        EXPECT_EQ(script.problems()[0].message, c.message);
    }
}
