/*
 * Reads audio settings from a text file, one setting per line, and looks up named volume settings
 * in the result. loadAudioSettings reads the whole file into memory and hands it to
 * parseAudioSettings, which splits each line into words and matches the first against the known
 * settings. Values are collected in a local object and moved to the caller's only after the last
 * line has passed, so a failed load leaves the previous settings as they were. Errors gain a line
 * number in the parser and the path in the loader.
 */
#include "audio/AudioSettings.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "audio/ByteSource.h"

namespace audio {

namespace {

constexpr int64_t kMaxSettingsBytes = 64 * 1024;

// The views point into the given line, so they last no longer than the text behind it. A carriage
// return counts as a blank, so files with CRLF line ends parse the same way.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// The whole word must be used up: 44100 passes, while 44100Hz stops at the H and is refused.
// Numbers too large for an int are refused through ec.
bool integer(std::string_view s, int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool number(std::string_view s, float& out) {
    std::istringstream in{std::string(s)};
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Reaching eof shows that nothing follows the number: 0.5 reads to the end, while 0.5x stops
    // before the x and is refused.
    if (!in || !in.eof() || !std::isfinite(v)) {
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

}  // namespace

const DspBusSetting* AudioSettings::find(std::string_view name) const {
    for (const DspBusSetting& s : dspBusSettings) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

bool parseAudioSettings(std::string_view text, AudioSettings& settings, std::string* error) {
    AudioSettings parsed;
    bool sawVersion = false;
    int lineNo = 0;
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = "line " + std::to_string(lineNo) + ": " + message;
        }
        return false;
    };
    while (!text.empty()) {
        ++lineNo;
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const auto w = words(line);
        if (w.empty()) {
            continue;
        }
        int value = 0;
        if (w[0] == "version") {
            if (w.size() != 2 || !integer(w[1], value) || value != 1) {
                return fail("only version 1 is understood");
            }
            sawVersion = true;
        } else if (w[0] == "output_rate") {
            // The mixer runs at 44,100 Hz; another rate here would make every position wrong.
            if (w.size() != 2 || !integer(w[1], value) || value != 44100) {
                return fail("output_rate must be 44100");
            }
            parsed.outputRate = value;
        } else if (w[0] == "output_channels") {
            if (w.size() != 2 || !integer(w[1], value) || value != 2) {
                return fail("output_channels must be 2");
            }
            parsed.outputChannels = value;
        } else if (w[0] == "buses") {
            if (w.size() != 2 || !integer(w[1], value) || value < 1 || value > 8) {
                return fail("buses must be 1 to 8");
            }
            parsed.buses = value;
        } else if (w[0] == "dsp_bus_setting") {
            DspBusSetting s;
            if (w.size() != 4 || w[2] != "master_volume" || !number(w[3], s.masterVolume) ||
                s.masterVolume < 0 || s.masterVolume > 4) {
                return fail("expected: dsp_bus_setting NAME master_volume 0..4");
            }
            s.name = std::string(w[1]);
            // Only these names are checked for repeats; a second buses line simply replaces the
            // first.
            if (parsed.find(s.name)) {
                return fail("dsp_bus_setting " + s.name + " given twice");
            }
            parsed.dspBusSettings.push_back(std::move(s));
        } else {
            return fail("unknown setting '" + std::string(w[0]) + "'");
        }
    }
    if (!sawVersion) {
        lineNo = 0;
        return fail("no version line");
    }
    settings = std::move(parsed);
    return true;
}

bool loadAudioSettings(const std::string& path, AudioSettings& settings, std::string* error) {
    auto file = ReadOnlyFile::open(path, error);
    if (!file) {
        return false;
    }
    if (file->size() > kMaxSettingsBytes) {
        if (error) {
            *error = path + ": too large for a settings file";
        }
        return false;
    }
    // An empty file passes the read, since 0 bytes are asked for and returned, and then fails in
    // the parser for lack of a version line.
    std::string text(static_cast<size_t>(file->size()), '\0');
    if (file->read(0, text.data(), file->size()) != file->size()) {
        if (error) {
            *error = path + ": read error";
        }
        return false;
    }
    std::string why;
    if (!parseAudioSettings(text, settings, &why)) {
        if (error) {
            *error = path + ": " + why;
        }
        return false;
    }
    return true;
}

}  // namespace audio
