/*
 * Turns the text of an animation file into data sets, and works out a part's pose at any frame
 * during playback. parseAnimationText cuts the text into lines and feeds them to one Reader, which
 * appends to the data set, animation and part currently open. Problems collect in the caller's
 * vector, and finish() hands out data only if that vector is still empty. Part::sample relies on
 * what the Reader enforces: key frames that rise strictly and lie within the animation.
 */
#include "anim/AnimationData.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace anim {

// t is not clamped. Rotation is blended as a plain number, so going from 350 to 10 degrees turns
// back through 180 and not the short way over 360.
Pose Pose::mix(const Pose& a, const Pose& b, float t) {
    auto lerp = [t](float p, float q) { return p + (q - p) * t; };
    Pose out;
    out.x = lerp(a.x, b.x);
    out.y = lerp(a.y, b.y);
    out.width = lerp(a.width, b.width);
    out.height = lerp(a.height, b.height);
    out.rotation = lerp(a.rotation, b.rotation);
    for (int i = 0; i < 4; ++i) {
        out.bottom[i] = lerp(a.bottom[i], b.bottom[i]);
        out.top[i] = lerp(a.top[i], b.top[i]);
    }
    return out;
}

Pose Part::sample(double frame, int frameCount) const {
    if (keys.empty()) {
        return Pose{};
    }
    // fmod by zero would give NaN, and every comparison below would then be false.
    if (frameCount < 1) {
        frameCount = 1;
    }
    // fmod keeps the sign of its first argument: in 60 frames, 65 becomes 5, while -5 stays -5 and
    // is lifted to 55 below.
    frame = std::fmod(frame, static_cast<double>(frameCount));
    if (frame < 0) {
        frame += frameCount;
    }
    // The first key after the frame; past the last key the first key comes back at frameCount.
    std::size_t next = 0;
    // A key whose frame equals the asked one counts as passed, so its pose is shown exactly.
    while (next < keys.size() && keys[next].frame <= frame) {
        ++next;
    }
    if (next == 0) {
        // Before the first key (it is not at frame 0): hold the first pose.
        return keys.front().pose;
    }
    const Key& from = keys[next - 1];
    const bool wraps = next == keys.size();
    const Key& to = wraps ? keys.front() : keys[next];
    // With keys at 0 and 40 in 60 frames, frame 50 lies between 40 and 0 + 60, so t is 10 / 20 =
    // 0.5. A single key blends with itself and stays still.
    const double toFrame = wraps ? keys.front().frame + frameCount : to.frame;
    const double span = toFrame - from.frame;
    // Parsed keys give a span of at least 1; this guards the division for a Part filled by other
    // code.
    if (span <= 0) {
        return from.pose;
    }
    return Pose::mix(from.pose, to.pose, static_cast<float>((frame - from.frame) / span));
}

// The pointer leads into this data set's vector, so it is valid only while the set lives and its
// animations are not changed. The Reader also uses this to spot duplicate names.
const Animation* DataSet::find(std::string_view animationName) const {
    for (const Animation& a : animations) {
        if (a.name == animationName) {
            return &a;
        }
    }
    return nullptr;
}

namespace {

// The words are views into the line, so they must not outlive the text being parsed.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') {
            ++j;
        }
        // Trailing blanks leave j equal to i. Skipping them means no word is ever empty, which
        // lets Reader::line call front() on the first one.
        if (j > i) {
            out.push_back(line.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

// The whole word must be used up, so "12px" fails, as do an empty word, a leading '+' and a value
// too large for int.
bool toInt(std::string_view s, int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool toFloat(std::string_view s, float& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars accepts "inf" and "nan". NaN has to be refused here, because the caller's range
    // test, a plain greater-than, would let it through.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool validName(std::string_view s) {
    if (s.empty() || s.size() > AnimationLimits::kMaxNameBytes) {
        return false;
    }
    // As unsigned char, bytes from 0x80 up pass, so UTF-8 names are allowed; a signed char would
    // make them negative and fail the test.
    for (unsigned char c : s) {
        if (c < 0x21 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// Keeps reading after a bad line so that one pass reports many problems. What is stored after an
// error doesn't matter, since finish() then returns nothing.
class Reader {
  public:
    explicit Reader(std::vector<Problem>& problems) : problems_(problems) {}

    void line(int number, std::string_view text) {
        number_ = number;
        const auto w = words(text);
        if (w.empty() || w[0].front() == '#') {
            return;
        }
        // Only blank lines and # comments may come before the header. A wrong header ends the
        // reading, as the rest is probably another format.
        if (!sawHeader_) {
            if (w.size() == 2 && w[0] == "velnari-anim" && w[1] == "1") {
                sawHeader_ = true;
            } else {
                fail("the file must start with \"velnari-anim 1\"");
                stop_ = true;
            }
            return;
        }
        if (w[0] == "dataset") {
            return dataSet(w);
        }
        if (w[0] == "fps") {
            return fps(w);
        }
        if (w[0] == "animation") {
            return animation(w);
        }
        if (w[0] == "part") {
            return part(w);
        }
        if (w[0] == "key") {
            return key(w);
        }
        fail("unknown line \"" + std::string(w[0]) + "\"");
    }

    bool stopped() const { return stop_; }

    AnimationFile finish() {
        number_ = 0;
        if (!sawHeader_ && !stop_) {
            fail("the file is empty");
        }
        // Must run before the test below, because closing the last part or data set can itself add
        // a problem.
        closeAll();
        AnimationFile file;
        if (!problems_.empty()) {
            return file;
        }
        for (auto& d : sets_) {
            // Moves the sets out, so finish() can be called only once.
            file.dataSets.push_back(std::make_shared<const DataSet>(std::move(d)));
        }
        return file;
    }

  private:
    void fail(std::string message) {
        problems_.push_back({number_, std::move(message)});
        // A file that goes wrong everywhere is not read to its end.
        if (problems_.size() >= 100) {
            stop_ = true;
        }
    }

    // These three look up the open element afresh each time; a stored pointer would dangle once
    // its vector grows.
    DataSet* set() { return sets_.empty() ? nullptr : &sets_.back(); }
    Animation* anim() {
        DataSet* d = set();
        // Without the flag, parts after a rejected animation line would be added to the animation
        // before it.
        return d && !d->animations.empty() && animationOpen_ ? &d->animations.back() : nullptr;
    }
    Part* currentPart() {
        Animation* a = anim();
        return a && !a->parts.empty() && partOpen_ ? &a->parts.back() : nullptr;
    }

    void closePart() {
        if (Part* p = currentPart(); p && p->keys.empty()) {
            fail("part \"" + p->name + "\" has no key");
        }
        partOpen_ = false;
    }
    void closeAnimation() {
        // Comes first: currentPart() finds nothing once animationOpen_ is false, and a part
        // without keys would go unreported.
        closePart();
        animationOpen_ = false;
    }
    void closeAll() {
        closeAnimation();
        if (DataSet* d = set(); d && d->animations.empty()) {
            fail("data set \"" + d->name + "\" has no animation");
        }
    }

    void dataSet(const std::vector<std::string_view>& w) {
        // Runs before the checks, so even a bad dataset line ends the animation before it.
        closeAll();
        if (w.size() != 2 || !validName(w[1])) {
            return fail("expected: dataset NAME");
        }
        if (sets_.size() >= AnimationLimits::kMaxDataSets) {
            return fail("too many data sets");
        }
        for (const DataSet& d : sets_) {
            if (d.name == w[1]) {
                return fail("data set \"" + std::string(w[1]) + "\" is defined twice");
            }
        }
        // 30 frames a second holds until an fps line changes it.
        sets_.push_back(DataSet{std::string(w[1]), 30, {}});
    }

    void fps(const std::vector<std::string_view>& w) {
        int v = 0;
        if (!set()) {
            return fail("fps outside a data set");
        }
        if (w.size() != 2 || !toInt(w[1], v) || v < 1 || v > AnimationLimits::kMaxFps) {
            return fail("expected: fps N, 1 to 240");
        }
        set()->fps = v;
    }

    void animation(const std::vector<std::string_view>& w) {
        closeAnimation();
        DataSet* d = set();
        if (!d) {
            return fail("animation outside a data set");
        }
        int frames = 0;
        if (w.size() != 3 || !validName(w[1]) || !toInt(w[2], frames) || frames < 1 ||
            frames > AnimationLimits::kMaxFrames) {
            return fail("expected: animation NAME FRAMES (1 to 1000000 frames)");
        }
        if (d->animations.size() >= AnimationLimits::kMaxAnimations) {
            return fail("too many animations");
        }
        // Names must be unique within their data set only; another set may use the same one.
        if (d->find(w[1])) {
            return fail("animation \"" + std::string(w[1]) + "\" is defined twice");
        }
        d->animations.push_back(Animation{std::string(w[1]), frames, {}});
        animationOpen_ = true;
    }

    void part(const std::vector<std::string_view>& w) {
        closePart();
        Animation* a = anim();
        if (!a) {
            return fail("part outside an animation");
        }
        if (w.size() != 2 || !validName(w[1])) {
            return fail("expected: part NAME");
        }
        if (a->parts.size() >= AnimationLimits::kMaxParts) {
            return fail("too many parts");
        }
        a->parts.push_back(Part{std::string(w[1]), {}});
        partOpen_ = true;
    }

    void key(const std::vector<std::string_view>& w) {
        Part* p = currentPart();
        if (!p) {
            return fail("key outside a part");
        }
        // The word "key", a frame, five geometry values and one colour of four make 11; a second
        // colour makes 15.
        if (w.size() != 11 && w.size() != 15) {
            return fail("expected: key FRAME X Y WIDTH HEIGHT ROTATION R G B A [R G B A]");
        }
        Key k;
        // The frame count itself is refused: that moment is frame 0 of the next loop.
        if (!toInt(w[1], k.frame) || k.frame < 0 || k.frame >= anim()->frameCount) {
            return fail("the key's frame is not within the animation");
        }
        // Equal frames are refused too, which keeps the span in Part::sample above zero.
        if (!p->keys.empty() && k.frame <= p->keys.back().frame) {
            return fail("keys must come in rising frame order");
        }
        if (p->keys.size() >= AnimationLimits::kMaxKeys) {
            return fail("too many keys");
        }
        // The order must match words 2 to 6 of the line.
        float* geometry[] = {&k.pose.x, &k.pose.y, &k.pose.width, &k.pose.height, &k.pose.rotation};
        for (int i = 0; i < 5; ++i) {
            if (!toFloat(w[2 + i], *geometry[i]) ||
                std::fabs(*geometry[i]) > AnimationLimits::kMaxCoordinate) {
                return fail("bad number \"" + std::string(w[2 + i]) + "\"");
            }
        }
        if (k.pose.width < 0 || k.pose.height < 0) {
            return fail("a part's size cannot be negative");
        }
        // Runs over 4 values for 11 words and 8 for 15. Value 5, taken from word 12, goes to
        // top[1].
        for (std::size_t i = 0; i + 7 < w.size(); ++i) {
            int c = 0;
            if (!toInt(w[7 + i], c) || c < 0 || c > 255) {
                return fail("a colour is a whole number from 0 to 255");
            }
            (i < 4 ? k.pose.bottom[i] : k.pose.top[i - 4]) = static_cast<float>(c);
        }
        // A single colour fills the part evenly.
        if (w.size() == 11) {
            for (int i = 0; i < 4; ++i) {
                k.pose.top[i] = k.pose.bottom[i];
            }
        }
        // Reached only when every check has passed, so a part never holds a half-read key.
        p->keys.push_back(k);
    }

    std::vector<Problem>& problems_;
    std::vector<DataSet> sets_;
    int number_ = 0;
    bool sawHeader_ = false;
    bool animationOpen_ = false;
    bool partOpen_ = false;
    bool stop_ = false;
};

}  // namespace

AnimationFile parseAnimationText(std::string_view text, std::vector<Problem>& problems) {
    // finish() takes any entry as a failure, so leftovers from an earlier call would reject a good
    // file.
    problems.clear();
    if (text.size() > AnimationLimits::kMaxFileBytes) {
        problems.push_back({0, "the file is larger than 16 MB"});
        return {};
    }
    Reader reader(problems);
    int number = 0;
    std::size_t start = 0;
    // The <= lets empty text pass through once as an empty line; finish() then reports the empty
    // file.
    while (start <= text.size() && !reader.stopped()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Counted before the length test, so skipped lines don't shift later line numbers.
        ++number;
        if (line.size() > AnimationLimits::kMaxLineBytes) {
            problems.push_back({number, "the line is longer than 4096 bytes"});
        } else {
            reader.line(number, line);
        }
        start = end + 1;
    }
    return reader.finish();
}

}  // namespace anim
