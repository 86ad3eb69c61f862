/*
 * Chart text is cut into numbered views, then read twice. The first reading fills the #BPMxx
 * table, the bar lengths and the bar count, so the second can resolve tempo objects wherever their
 * definitions stand. Notes and bars go straight into chartRows, while tempo rows wait in tempoRows
 * until they are sorted and appended after the data; convert adds the header row last. chartRows
 * and rowLines must grow together, because an index into one is used in the other. The tables are
 * not cleared between calls, so each conversion needs a fresh converter.
 */
#include "charts/BmsConverter.h"

#include "charts/ChartPlanner.h"
#include "charts/ChartRowInfo.h"
#include "engine/Utf8.h"
#include "rules/Terms.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using Severity = ChartProblem::Severity;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Both letter cases are accepted, so "0a" and "0A" name the same object. Anything else gives -1,
// which hexPair passes on.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Two hexadecimal digits, or -1.
int hexPair(char high, char low) {
    const int h = hexDigit(high);
    const int l = hexDigit(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// Digits at [offset, offset + width) as a decimal number; 0 when they are not all digits (the
// reading a command line's letters get).
int decimalAt(std::string_view text, size_t offset, size_t width) {
    // The length is tested first, so the loop stays inside the text. In "#01213:" offset 1 with
    // width 3 gives bar 12, and offset 4 with width 2 gives channel 13.
    if (text.size() < offset + width) {
        return 0;
    }
    int value = 0;
    for (size_t i = offset; i < offset + width; ++i) {
        if (!isDigit(text[i])) {
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text must be one finite number, apart from blanks around it: "150" passes, "150x" and
// an empty text do not.
template <class T>
bool readNumber(std::string_view text, T& out) {
    text = trimmed(text);
    if (text.empty()) {
        return false;
    }
    // from_chars does not accept a leading plus sign, so one is taken off here.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    // Comparing `end` refuses trailing characters. The isfinite test is needed because from_chars
    // also reads "inf" and "nan" without an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// A short excerpt of the chart's text, escaped: a message never carries control bytes to a terminal.
std::string quoted(std::string_view text) {
    constexpr size_t kShown = 40;
    return "'" + engine::utf8Excerpt(text, kShown) + "'";
}

// Two hexadecimal digits of an object value (0 to 255).
std::string hexText(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// Leaves both optional fields empty; the header row then sets its songId and a tempo row its bpm.
ChartRow rowWithInfo(const ChartRowInfo& info) {
    return ChartRow{info, std::nullopt, std::nullopt};
}

}  // namespace

std::vector<BmsLine> BmsConverter::splitLines(std::string_view text) {
    std::vector<BmsLine> lines;
    int number = 1;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        // Pieces shorter than two characters are dropped, but their line still counts, so the
        // later numbers match the file.
        if (i - begin >= 2) {
            lines.push_back({number, text.substr(begin, i - begin)});
        }
        begin = i + 1;
        // CR LF is one line end; a lone CR or LF is one too.
        if (!(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // In a CR LF pair the CR ends the piece and the LF raises the number; the empty piece
            // between them is dropped above.
            ++number;
        }
    }
    // Text after the last line break is not in the list; convert looks at that tail itself.
    return lines;
}

bool BmsConverter::convert(std::string_view text) {
    const std::vector<BmsLine> lines = splitLines(text);
    // The mark puts another byte in front of '#', so both passes skip this line. The fourth byte
    // is compared so that a first line without '#', which would be skipped anyway, raises no
    // warning.
    if (text.substr(0, 4) == "\xEF\xBB\xBF#") {
        beginLine(1);
        report(Severity::Warning, "the file starts with a byte-order mark, so its first line is not read");
    }
    size_t lastBreak = text.find_last_of("\r\n");
    const std::string_view tail = text.substr(lastBreak == std::string_view::npos ? 0 : lastBreak + 1);
    // A tail that does not start with '#' would be ignored even with a line break, so it is not
    // worth a warning.
    if (trimmed(tail).size() >= 1 && tail.front() == '#') {
        int number = 1;
        // Counts line ends by the rule of splitLines: a CR before an LF is left to the LF, so the
        // pair counts once.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
                ++number;
            }
        }
        lastLineUnfinished = true;
        beginLine(number);
        report(Severity::Warning, "the last line has no line break and is ignored");
    }
    // The header pass must finish first: a channel 8 object is looked up in the table it fills.
    if (!loadHeader(lines)) {
        return false;
    }
    if (!loadBmsData(lines)) {
        return false;
    }
    bmsToPlistHeader();
    return true;
}

int BmsConverter::getCommand(const char* line) {
    return line == nullptr ? -2 : getCommand(std::string_view(line));
}

int BmsConverter::getCommand(std::string_view line) {
    // The position in this table is the command number, and loadHeader tests for 0 (PLAYER) and 4
    // (BPM), so the entries must keep their places. Matching is by prefix, which makes "#BPM0A
    // 150" command 4 as well.
    static constexpr std::string_view kCommands[] = {"PLAYER",    "GENRE",     "TITLE", "ARTIST", "BPM",
                                                     "MIDIFILE",  "PLAYLEVEL", "RANK",  "VOLWAV", "TOTAL",
                                                     "StageFile", "WAV",       "BMP"};
    if (line.empty() || line[0] != '#') {
        return -2;
    }
    const std::string_view rest = line.substr(1);
    // Every command starts with a letter, so a data line is told apart at its first character.
    const bool digitFirst = !rest.empty() && isDigit(rest[0]);
    for (int i = 0; !digitFirst && i < static_cast<int>(std::size(kCommands)); ++i) {
        if (rest.starts_with(kCommands[i])) {
            return i;
        }
    }
    if (rest.size() < 5) {
        return -2;
    }
    // Three digits of bar and two of channel make a data line. What follows them is not checked
    // here; findValue looks for the separator.
    for (int i = 0; i < 5; ++i) {
        if (!isDigit(rest[i])) {
            return -2;
        }
    }
    return -1;
}

// Must be called before anything is reported on a line: it sets the number the problems carry and
// lets messages seen on an earlier line appear again.
void BmsConverter::beginLine(int number) {
    currentLine_ = number;
    reportedOnLine_.clear();
}

void BmsConverter::report(Severity severity, std::string message) {
    // One report of each kind a line: a bar full of bad objects is one problem, not fifty.
    if (!reportedOnLine_.insert(message).second) {
        return;
    }
    // The set compares whole messages, so two different bad objects on one line are both listed.
    // It took a copy, which leaves the message free to be moved here.
    problems.push_back({currentLine_, severity, std::move(message)});
}

// One separator is skipped and the rest is kept as it stands: "#00111:0102" gives "0102", while
// further blanks stay for the reader to trim. Both passes stop the whole load when this fails.
bool BmsConverter::findValue(std::string_view text, std::string_view& value) {
    const size_t separator = text.find_first_of(" \t:");
    if (separator == std::string_view::npos) {
        report(Severity::Error, "line " + quoted(text) + " has no value; the chart does not load");
        return false;
    }
    value = text.substr(separator + 1);
    return true;
}

bool BmsConverter::readTempo(std::string_view text, float& bpm) {
    double value = 0;
    if (!readNumber(text, value)) {
        return false;
    }
    // Checked as the loader will hold it: a tempo that underflows to 0 as a float would stop the
    // clock, and one that passes only as a double would vanish without a word.
    const float single = static_cast<float>(value);
    // The limit is tested after rounding to float, so 9999.0001 becomes 9999 and is accepted. On
    // failure `bpm` keeps its old value.
    if (!std::isfinite(single) || !(single > 0) || single > static_cast<float>(kMaxBpm)) {
        return false;
    }
    bpm = single;
    return true;
}

BmsConverter::Fraction BmsConverter::barFraction(float ratio) {
    // Whole numbers of quarters, eighths, ... as far as a denominator of two digits goes.
    int denominator = 4;
    int numerator = static_cast<int>(ratio * 4.0f);
    // Doubles the denominator until the numerator comes out whole: 0.625 gives 2.5 quarters, then
    // 5 eighths, so 5/8. A ratio such as 0.3 is whole at none of them and leaves the loop with
    // 128.
    while (denominator <= 64) {
        const float scaled = ratio * static_cast<float>(denominator);
        if (scaled == std::floor(scaled)) {
            break;
        }
        denominator *= 2;
        numerator = static_cast<int>(ratio * static_cast<float>(denominator));
    }
    // A whole numerator can still be too large: a ratio of 30 gives 120/4, which falls through to
    // the search below and becomes 30/1.
    if (denominator <= 64 && numerator >= 1 && numerator <= 99) {
        return {numerator, denominator, true};
    }

    Fraction best{1, 1, false};
    double bestError = INFINITY;
    for (int d = 1; d <= 99; ++d) {
        // The clamp keeps the numerator in two digits and above 0, so a tiny ratio still yields a
        // bar with some length: 0.001 ends as 1/99.
        const int n = std::clamp(static_cast<int>(std::lround(static_cast<double>(ratio) * d)), 1, 99);
        const double error = std::fabs(static_cast<double>(n) / d - static_cast<double>(ratio));
        // The strict comparison keeps the smallest denominator among equals, so 0.3 becomes 3/10
        // and not 6/20.
        if (error < bestError) {
            bestError = error;
            best = {n, d, false};
        }
    }
    // Closer than one count of a 4/4 bar plays exactly as the length written.
    best.exact = bestError * 9600.0 < 0.5;
    return best;
}

// Returns false when a recognised line has no separator. Other faults cost no more than their own
// line and the pass goes on.
bool BmsConverter::loadHeader(const std::vector<BmsLine>& lines) {
    for (const BmsLine& line : lines) {
        const std::string_view text = line.text;
        if (text.empty() || text[0] != '#') {
            continue;
        }
        const int command = getCommand(text);
        if (command == -2) {
            // Commands are read case-sensitively; only a tempo written in lower case changes play.
            if (text.size() >= 4 && strncasecmp(text.data() + 1, "BPM", 3) == 0) {
                beginLine(line.number);
                report(Severity::Warning,
                       quoted(text.substr(0, 4)) + " is not read: commands are upper case (#BPM)");
            }
            continue;
        }
        beginLine(line.number);
        std::string_view value;
        if (!findValue(text, value)) {
            return false;
        }
        // A data line is dropped whole, since cutting it would change how many parts its bar is
        // divided into. It is skipped before the bar count is raised, so it does not lengthen the
        // chart.
        if (value.size() > kMaxValueLength) {
            if (command == -1) {
                report(Severity::Error, "data value longer than 1023 characters; line ignored");
                continue;
            }
            report(Severity::Warning, "value longer than 1023 characters; cut to 1023");
            value = value.substr(0, kMaxValueLength);
        }
        if (command == 0) {
            continue;
        }
        if (command == 4) {
            float bpm = 0;
            // "#BPM 150" is the tempo at the very start: bar index 0, position 0, with split 0
            // because it belongs to no row of objects.
            if (text.size() > 4 && isBlank(text[4])) {
                if (readTempo(value, bpm)) {
                    bmsToPlistBpm(0, 3, 0, 0, bpm);
                } else {
                    report(Severity::Error, "#BPM " + quoted(trimmed(value)) +
                                                " is not a tempo above 0 and at most 9999; line ignored");
                }
            } else if (text.size() > 6 && isBlank(text[6])) {
                // In "#BPM0A 150" characters 4 and 5 are the number, here 10. Two hexadecimal
                // digits reach 255 at most, which fits the 256 entries.
                const int index = hexPair(text[4], text[5]);
                if (index < 0) {
                    report(Severity::Error, "#BPM" + engine::utf8Excerpt(text.substr(4, 2), 2) +
                                                " is not numbered with two hexadecimal digits; line ignored");
                } else if (!readTempo(value, bpm)) {
                    report(Severity::Error, "#BPM" + std::string(text.substr(4, 2)) + " " +
                                                quoted(trimmed(value)) +
                                                " is not a tempo above 0 and at most 9999; line ignored");
                } else {
                    // A later definition of the same number replaces an earlier one, and objects
                    // anywhere in the chart get the last value.
                    bpmDefinitions[index] = bpm;
                    bpmDefined[index] = true;
                }
            } else {
                // Reached by "#BPM:150" too, because a colon satisfies findValue but is not a
                // blank.
                report(Severity::Warning, "#BPM line not understood (write #BPM 150 or #BPM01 150); ignored");
            }
        }
        if (command != -1) {
            continue;
        }

        const int bar = decimalAt(text, 1, 3);
        const int channel = decimalAt(text, 4, 2);
        if (bar > kMaxBars) {
            report(Severity::Error,
                   "bar " + std::to_string(bar) + " is beyond the last bar (256); line ignored");
            continue;
        }
        // Bars are numbered from 1 in the text and from 0 in the rows, so a length for bar 000 has
        // no row to go to.
        if (bar > 0 && channel == 2) {
            float ratio = 0;
            if (!readNumber(value, ratio) || !(ratio > 0) || !(ratio < 100)) {
                report(Severity::Error, "bar length " + quoted(trimmed(value)) +
                                            " is not a number above 0 and below 100; the bar stays 4/4");
            } else {
                const Fraction f = barFraction(ratio);
                if (!f.exact) {
                    report(Severity::Warning, "bar length " + quoted(trimmed(value)) +
                                                  " cannot be written with two-digit numbers; played as " +
                                                  std::to_string(f.numerator) + "/" +
                                                  std::to_string(f.denominator));
                }
                bmsToPlistBar(bar - 1, 2, f.numerator, f.denominator);
            }
        }
        // Each data line that gets here counts, even one with an empty value or just a bar length,
        // so silent bars at the end extend the chart.
        bmsBarCount = std::max(bmsBarCount, bar);
    }
    return true;
}

bool BmsConverter::loadBmsData(const std::vector<BmsLine>& lines) {
    // Room for a row per object at once: thousands of rows are then never moved as the list grows.
    size_t objects = 0;
    for (const BmsLine& line : lines) {
        const std::string_view text = line.text;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || text.empty() || text[0] != '#') {
            continue;
        }
        // Counts the pairs other than "00". Command lines with a colon are counted as well, but
        // the sum merely sizes the reservation, so a surplus does no harm. The extra one is for
        // the header row.
        for (size_t k = colon + 1; k + 1 < text.size(); k += 2) {
            objects += (text[k] != '0' || text[k + 1] != '0') ? 1 : 0;
        }
    }
    chartRows.reserve(chartRows.size() + objects + 1);
    rowLines.reserve(rowLines.size() + objects + 1);
    for (const BmsLine& line : lines) {
        const std::string_view text = line.text;
        if (text.empty() || text[0] != '#' || getCommand(text) != -1) {
            continue;
        }
        beginLine(line.number);
        std::string_view value;
        if (!findValue(text, value)) {
            return false;
        }
        const int channel = decimalAt(text, 4, 2);
        const int bar = decimalAt(text, 1, 3);
        // Reported by the header pass already.
        if (channel == 2 || bar > kMaxBars || value.size() > kMaxValueLength) {
            continue;
        }
        if (value.empty()) {
            continue;
        }
        // The value is not trimmed, so a trailing blank counts as a character. With an odd length
        // the pairs cannot be told apart, so the load fails instead of guessing.
        if (value.size() % 2 != 0) {
            report(Severity::Error, "value has an odd number of characters; the chart does not load");
            return false;
        }
        // The number of pairs, rests included, divides the bar: in "00010002" object 01 has k = 1
        // of 4 and falls a quarter into the bar, and 02 falls at three quarters.
        const int count = static_cast<int>(value.size() / 2);
        for (int k = 0; k < count; ++k) {
            const int v = hexPair(value[2 * k], value[2 * k + 1]);
            if (v < 0) {
                report(Severity::Error, "object " + quoted(value.substr(2 * k, 2)) +
                                            " is not two hexadecimal digits; object ignored");
                continue;
            }
            // "00" is a rest: it holds its place in the bar and makes no row.
            if (v == 0) {
                continue;
            }
            if (bar == 0) {
                report(Severity::Warning, "bar 000 is never played; its objects are ignored");
                continue;
            }
            if (channel == 8) {
                // The flag is needed because a number without a definition has 0 in the table,
                // which is no tempo.
                if (bpmDefined[v]) {
                    bmsToPlistBpm(bar - 1, 8, count, k, bpmDefinitions[v]);
                } else {
                    report(Severity::Error,
                           "tempo object " + hexText(v) + " names no #BPM" + hexText(v) + "; object ignored");
                }
            } else if (channel == 3) {
                // On channel 3 the object is the tempo itself, in hexadecimal: "96" is 9 * 16 + 6
                // = 150.
                bmsToPlistBpm(bar - 1, 3, count, k, static_cast<float>(v));
            } else {
                bmsToPlistNotes(bar - 1, channel, v, count, k);
            }
        }
    }
    // Must follow the loop, when the start tempo and the tempo objects have all been gathered.
    bpmOrderChange();
    return true;
}

// Needs the final bar count, so it runs after the passes. The row has no source line and takes 0
// in rowLines.
void BmsConverter::bmsToPlistHeader() {
    ChartRow row = rowWithInfo({.type = ChartRowInfo::kHeader,
                                .measureCount = std::clamp(bmsBarCount, 0, kMaxBars),
                                .songId = songId});
    row.songId = songId;
    chartRows.emplace_back(std::move(row));
    rowLines.push_back(0);
}

void BmsConverter::bmsToPlistBar(int barIndex, int channel, int numerator, int denominator) {
    if (channel != 2) {
        return;
    }
    if (barIndex < 0 || barIndex >= kMaxBars || numerator < 0 || numerator > 99 || denominator < 0 ||
        denominator > 99) {
        return;
    }
    chartRows.emplace_back(rowWithInfo({.type = ChartRowInfo::kBar,
                                        .barIndex = barIndex,
                                        .numerator = numerator,
                                        .denominator = denominator}));
    rowLines.push_back(currentLine_);
}

void BmsConverter::bmsToPlistBpm(int barIndex, int channel, int split, int position, float bpm) {
    if (channel != 3 && channel != 8) {
        return;
    }
    // Out-of-range arguments are dropped without a report. The data pass stays well inside the
    // limit: an even value has at most 1022 characters, which makes 511 objects.
    if (barIndex < 0 || barIndex >= kMaxBars || split < 0 || split > 999 || position < 0 || position > 999) {
        return;
    }
    // The start tempo from #BPM uses up one of these rows too.
    if (tempoRowsMade_ >= kMaxTempoRows) {
        report(Severity::Error, "more than 512 tempo changes; this one is ignored");
        return;
    }
    ++tempoRowsMade_;
    ChartRow row = rowWithInfo(
        {.type = ChartRowInfo::kTempo, .barIndex = barIndex, .position = position, .split = split});
    row.bpm = bpm;
    tempoRows.emplace_back(std::move(row));
    tempoRowLines.push_back(currentLine_);
}

void BmsConverter::bmsToPlistNotes(int barIndex, int channel, int value, int split, int position) {
    if (channel == 1) {
        return;
    }
    if (barIndex < 0 || barIndex >= kMaxBars || channel < 0 || channel > 99 || split < 0 || split > 999 ||
        position < 0 || position > 999 || value < 0) {
        return;
    }
    // Objects are hexadecimal but a kind has two decimal digits, so "63" (99) passes and "64"
    // (100) does not.
    if (value >= 100) {
        report(Severity::Error, "object " + hexText(value) + " on channel " + std::to_string(channel) +
                                    " is no note kind (more than two digits); object ignored");
        return;
    }
    // The last digit of the channel is the lane: 13 and 53 both mean lane 3. A channel outside
    // these ranges falls to lane 1 and is warned about further down.
    const bool laneChannel = (channel >= 10 && channel <= 29) || (channel >= 50 && channel <= 69);
    const int line = laneChannel ? channel % 10 : 1;
    const int side = (channel >= 20 && channel <= 29) || (channel >= 60 && channel <= 69) ? 1 : 0;
    const bool holdChannel = (channel >= 51 && channel <= 59) || (channel >= 61 && channel <= 69);
    const bool tapChannel = (channel >= 11 && channel <= 19) || (channel >= 21 && channel <= 29);
    int kind = value;
    int pairNo = 0;
    // On a hold channel the value 1 to 15 is the pair number and the kind becomes a hold start. A
    // larger value stays as the kind and must pass the kind test below.
    if (holdChannel && value >= 1 && value <= 15) {
        kind = terms::kHoldStart;
        pairNo = value;
    } else if (tapChannel && (value == terms::kHoldStart || value == terms::kRelease)) {
        // The hold kinds on a tap channel make a tap that keeps the value as its pair number.
        kind = terms::kTap;
        pairNo = value;
    }
    // Only a report needs the channel's name: ten thousand notes make none.
    const auto where = [channel] { return "channel " + std::to_string(channel); };
    // Channels ending in 0, such as 10 or 50, give lane 0 and stop here.
    if (line < 1 || line > terms::kLanes) {
        report(Severity::Warning, where() + " puts notes on lane " + std::to_string(line) +
                                      ", which is not on the field; notes not made");
        return;
    }
    if (kind > terms::kRelease) {
        report(Severity::Warning, "object " + hexText(value) + " on " + where() + " is note kind " +
                                      std::to_string(kind) + ", which nothing plays; note not made");
        return;
    }
    const bool mainChannel = (channel >= 11 && channel <= 15) || (channel >= 51 && channel <= 55);
    // This is a warning without a return: the note is still made, on the lane worked out above.
    if (!mainChannel) {
        report(Severity::Warning, where() +
                                      " is not a lane channel (11-15, 51-55); its notes are played on lane " +
                                      std::to_string(line));
    }
    chartRows.emplace_back(rowWithInfo({.type = ChartRowInfo::kNote,
                                        .barIndex = barIndex,
                                        .position = position,
                                        .split = split,
                                        .side = side,
                                        .line = line,
                                        .kind = kind,
                                        .pairNo = pairNo}));
    rowLines.push_back(currentLine_);
}

void BmsConverter::bpmOrderChange() {
    // The keys are copied out and sorted as indexes first, because the loop below moves the rows
    // away.
    std::vector<TempoKey> keys;
    keys.reserve(tempoRows.size());
    for (const ChartRow& row : tempoRows) {
        keys.push_back(TempoKey::of(row));
    }
    for (size_t i : chartOrder(keys)) {
        chartRows.push_back(std::move(tempoRows[i]));
        // The line number travels with its row, so the two lists still match after the sorting.
        rowLines.push_back(tempoRowLines[i]);
    }
    tempoRows.clear();
    tempoRowLines.clear();
}
