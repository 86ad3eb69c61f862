#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Touch.h"

// One scripted event: due once the play has read a song position of at least timeMs. A touch
// event, or, when keyName is set, a key going down or up.
struct TouchEvent {
    double timeMs = 0;
    engine::TouchPhase phase = engine::TouchPhase::Began;
    int id = 0;
    engine::Vec2 location{};  // design units, y upward
    std::string keyName;      // as the SDL backend names keys: "D", "Space", "Left"
    bool keyDown = false;

    bool isKey() const { return !keyName.empty(); }
};

struct TouchScriptProblem {
    int line = 0;
    std::string message;
};

// A file of scripted touches, one event a line: "TIME PHASE ID X Y", or "TIME key down NAME" and
// "TIME key up NAME" for a key. Text from a '#' to the end of the line is a comment; blank lines
// are skipped. Every malformed line is reported with its number, and a script with any problem
// is not played at all.
class TouchScript {
  public:
    static TouchScript parse(std::string_view text);
    // A file that cannot be read is reported as a problem on line 0.
    static TouchScript load(const std::string& path);

    bool ok() const { return problems_.empty(); }
    // The events in the order they are due; events due together keep their order in the file.
    const std::vector<TouchEvent>& events() const { return events_; }
    const std::vector<TouchScriptProblem>& problems() const { return problems_; }
    // "NAME:LINE: message" for each problem, one a line.
    std::string describeProblems(const std::string& name) const;

    static const char* phaseName(engine::TouchPhase phase);

  private:
    std::vector<TouchEvent> events_;
    std::vector<TouchScriptProblem> problems_;
};
