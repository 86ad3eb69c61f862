/*
 * Reads an input script, one event per line, into a list of touch and key events ordered by time.
 * load reads the file and hands its text to parse, which cuts it into lines, strips comments and
 * passes each remaining line to readEvent. That splits the line into fields and returns an empty
 * string on success or a message on failure. A bad line becomes a problem with its line number and
 * does not stop the rest, so one pass reports them all.
 */
#include "play/auto/TouchScript.h"

#include "engine/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// A short piece of the script's text for a message, escaped: a 3 MB field or a NUL byte is never
// echoed whole.
std::string excerpt(std::string_view field) {
    return "'" + engine::utf8Excerpt(field, 40) + "'";
}

// Splits at runs of spaces and tabs, so a blank line gives no fields. The views point into the
// line's text, which must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool readDecimal(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const char* first = text.data();
    // from_chars takes a minus sign but no plus, so a leading plus is skipped by hand.
    if (first != end && *first == '+') {
        ++first;
    }
    // The fixed format has no exponents: "1e3" stops at the e, and the end check refuses it.
    // from_chars also accepts "inf" and "nan", which the finite check turns away.
    const auto [ptr, ec] = std::from_chars(first, end, value, std::chars_format::fixed);
    return ec == std::errc{} && ptr == end && std::isfinite(value);
}

bool readId(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The sign is checked because from_chars reads "-1" into an int without an error. Trailing
    // characters, as in "3x", and numbers too large for an int fail as well.
    return ec == std::errc{} && ptr == end && value >= 0;
}

bool readPhase(std::string_view text, engine::TouchPhase& phase) {
    static constexpr std::pair<std::string_view, engine::TouchPhase> kPhases[] = {
        {"began", engine::TouchPhase::Began},
        {"moved", engine::TouchPhase::Moved},
        {"ended", engine::TouchPhase::Ended},
        {"cancelled", engine::TouchPhase::Cancelled},
    };
    for (const auto& [name, value] : kPhases) {
        if (text == name) {
            phase = value;
            return true;
        }
    }
    return false;
}

// "TIME key down NAME" or "TIME key up NAME", the name being the rest of the line (SDL's names
// have spaces: "Keypad Enter").
std::string readKey(const std::vector<std::string_view>& f, TouchEvent& event) {
    if (f.size() < 4 || (f[2] != "down" && f[2] != "up")) {
        return "expected TIME key down NAME or TIME key up NAME";
    }
    event.keyDown = f[2] == "down";
    for (size_t i = 3; i < f.size(); ++i) {
        // The words are joined again with single spaces, so a name typed with several blanks
        // between its words still comes out with one.
        event.keyName += (i > 3 ? " " : "") + std::string(f[i]);
    }
    return {};
}

// Empty when the line is an event, else what is wrong with it.
std::string readEvent(std::string_view line, TouchEvent& event) {
    const std::vector<std::string_view> f = fields(line);
    // Key lines are told apart before the field count is checked, because a key name may have
    // several words: "100 key down Keypad Enter" has five fields, like a touch line.
    if (f.size() >= 2 && f[1] == "key") {
        if (!readDecimal(f[0], event.timeMs)) {
            return "TIME is not a number of milliseconds: " + std::string(f[0]);
        }
        return readKey(f, event);
    }
    if (f.size() != 5) {
        return "expected TIME PHASE ID X Y, found " + std::to_string(f.size()) + " fields";
    }
    if (!readDecimal(f[0], event.timeMs)) {
        return "TIME is not a number of milliseconds: " + excerpt(f[0]);
    }
    if (!readPhase(f[1], event.phase)) {
        return "PHASE is not began, moved, ended or cancelled: " + excerpt(f[1]);
    }
    if (!readId(f[2], event.id)) {
        return "ID is not a touch id (a whole number from 0): " + excerpt(f[2]);
    }
    double x = 0;
    double y = 0;
    // The range is checked while the value is still a double, since converting one beyond the
    // float range is undefined.
    if (!readDecimal(f[3], x) || std::fabs(x) > std::numeric_limits<float>::max()) {
        return "X is not a coordinate: " + excerpt(f[3]);
    }
    if (!readDecimal(f[4], y) || std::fabs(y) > std::numeric_limits<float>::max()) {
        return "Y is not a coordinate: " + excerpt(f[4]);
    }
    event.location = {static_cast<float>(x), static_cast<float>(y)};
    return {};
}

}  // namespace

TouchScript TouchScript::parse(std::string_view text) {
    TouchScript script;
    int number = 0;
    size_t start = 0;
    // Equality is allowed so that text after the last newline, even when empty, counts as a line.
    // The start then moves past the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        // Cut before the line is split, so a comment may follow an event or fill the whole line. A
        // carriage return behind the comment goes with it.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (fields(line).empty()) {
            continue;
        }
        TouchEvent event;
        if (std::string problem = readEvent(line, event); !problem.empty()) {
            // Blank and comment lines are counted too, so the number matches the line in an
            // editor, starting from 1.
            script.problems_.push_back({number, std::move(problem)});
        } else {
            script.events_.push_back(event);
        }
    }
    // Lines may be written in any order. Events of equal time keep their order in the file, so a
    // began and an ended at the same millisecond are not swapped.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const TouchEvent& a, const TouchEvent& b) { return a.timeMs < b.timeMs; });
    return script;
}

TouchScript TouchScript::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TouchScript script;
        script.problems_.push_back({0, "cannot read the file"});
        return script;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::string TouchScript::describeProblems(const std::string& name) const {
    std::string out;
    for (const TouchScriptProblem& p : problems_) {
        // Writes one line per problem, such as "name:12: message"; the result is empty when there
        // were none.
        out += name + ":" + std::to_string(p.line) + ": " + p.message + "\n";
    }
    return out;
}

const char* TouchScript::phaseName(engine::TouchPhase phase) {
    switch (phase) {
        case engine::TouchPhase::Began:
            return "began";
        case engine::TouchPhase::Moved:
            return "moved";
        case engine::TouchPhase::Ended:
            return "ended";
        case engine::TouchPhase::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the four phases.
    return "";
}
