/*
 * Shows the latest judgement as a word with the chain count beside it. init() builds a hidden row
 * of one word and three digits for each of good, great and perfect, and a word alone for miss.
 * setJudgeKind() stores the kind and the chain's digits, then layOut() reveals the matching row
 * and shifts it to suit the number of digits. From then on update() animates that row from a frame
 * counter: perfect changes colour, good and great blink. Sprites and marks may be null, so each
 * use checks first.
 */
#include "play/field/Judge.h"

#include <string>

#include "engine/Label.h"
#include "rules/TimingRecord.h"

namespace {

constexpr engine::Color3B kMagenta{255, 0, 255};
constexpr engine::Color3B kYellow{255, 255, 0};
constexpr engine::Color3B kCyan{0, 255, 255};

// x of the digits relative to the base, by kind (good 1, great 2, perfect 3) and place - 1.
constexpr float kDefaultDigitX[4][3] = {{0, 0, 0}, {76, 52, 28}, {88, 64, 40}, {112, 88, 64}};
// Two digits: ones and tens closer together and further left, so the pair stays centred.
constexpr float kTwoDigitX[4][2] = {{0, 0}, {64, 40}, {76, 52}, {100, 76}};
constexpr float kOneDigitX[4] = {0, 52, 64, 88};

// Each digit fewer moves the word 12 to the right and the ones digit 12 to the left. For perfect
// they stand at -40 and 112 with three digits, -28 and 100 with two, and -16 and 88 with one.
constexpr float kDefaultWordX = -40;
constexpr float kTwoDigitWordX = -28;
constexpr float kOneDigitWordX = -16;

// The marks stand under the word, in colours apart from the judgements' own.
constexpr float kMarkBelow = 30;
constexpr engine::Color3B kFastColour{70, 150, 255};
constexpr engine::Color3B kSlowColour{255, 110, 70};

// The frame counter runs 0 to 17; these counts change the shown row.
constexpr int kLastFrame = 17;

const char* wordPicture(int kind) {
    switch (kind) {
        case terms::kPerfect:
            return "game/judge/perfect.png";
        case terms::kGreat:
            return "game/judge/great.png";
        case terms::kGood:
            return "game/judge/good.png";
        default:
            return "game/judge/miss.png";
    }
}

std::string digitPicture(int digit) {
    return "game/judge/" + std::to_string(digit) + ".png";
}

}  // namespace

Judge* Judge::create() {
    return engine::makeAutoreleased<Judge>();
}

bool Judge::init() {
    if (!engine::Sprite::init()) {
        return false;
    }
    setContentSize({240, 24});
    setAnchorPoint({0.5f, 0.5f});

    // Indexed by kind; the loop below starts at perfect and ends at good, so the first entry is
    // not used.
    const engine::Color3B colours[4] = {{255, 255, 255}, kCyan, kYellow, kMagenta};
    for (int kind = terms::kPerfect; kind >= terms::kGood; --kind) {
        Row& row = rows_[kind];
        row.colour = colours[kind];
        row.word = engine::Sprite::create(wordPicture(kind));
        if (row.word) {
            row.word->setColor(row.colour);
            addChild(row.word);
        }
        for (int place = kOnes; place <= kHundreds; ++place) {
            // Every place starts with the picture of 0; setJudgeKind() swaps in the real digit
            // when the row is shown.
            engine::Sprite* digit = engine::Sprite::create(digitPicture(0));
            row.digits[place - 1] = digit;
            if (!digit) {
                continue;
            }
            digit->setTag(place);
            digit->setColor(row.colour);
            addChild(digit);
        }
        placeDefaults(row, kind);
        setRowVisible(row, false);
    }
    Row& miss = rows_[terms::kMiss];
    miss.word = engine::Sprite::create(wordPicture(terms::kMiss));
    if (miss.word) {
        // Centred on the base itself, as a miss has no digits beside it to balance.
        miss.word->setPosition(base_);
        miss.word->setVisible(false);
        addChild(miss.word);
    }
    // Without this the engine would not call update(), and the rows would neither blink nor change
    // colour.
    scheduleUpdate();
    return true;
}

engine::Sprite* Judge::getWord(int kind) const {
    return kind >= terms::kMiss && kind <= terms::kPerfect ? rows_[kind].word : nullptr;
}

engine::Sprite* Judge::getDigit(int kind, int place) const {
    // The lower limit is good, not miss, because the miss row has no digits.
    if (kind < terms::kGood || kind > terms::kPerfect || place < kOnes || place > kHundreds) {
        return nullptr;
    }
    return rows_[kind].digits[place - 1];
}

void Judge::showEarlyLate(const std::string& fontFile, float fontSize) {
    // Each mark is made once; a later call only tries again for one that could not be made. Until
    // this is called both are null, and judgements show no mark.
    if (fastMark_ == nullptr) {
        fastMark_ = makeMark("FAST", kFastColour, fontFile, fontSize);
    }
    if (slowMark_ == nullptr) {
        slowMark_ = makeMark("SLOW", kSlowColour, fontFile, fontSize);
    }
}

engine::Label* Judge::makeMark(const char* text, engine::Color3B colour, const std::string& fontFile,
                               float fontSize) {
    engine::Label* mark = engine::Label::createWithTTF(text, fontFile, fontSize);
    if (mark == nullptr) {
        return nullptr;
    }
    mark->setAnchorPoint({0.5f, 0.5f});
    mark->setPosition(base_.x, base_.y - kMarkBelow);
    mark->setColor(colour);
    mark->setVisible(false);
    addChild(mark);
    return mark;
}

void Judge::setJudgeKind(int kind, int chain) {
    setJudgeKind(kind, chain, std::nullopt);
}

engine::Label* Judge::markOf(int kind, std::optional<double> deviationMs) const {
    // A perfect, a miss or a judgement without a deviation gets no mark.
    if ((kind != terms::kGreat && kind != terms::kGood) || !deviationMs) {
        return nullptr;
    }
    const TimedJudgement judged{kind, *deviationMs};
    // A deviation that counts as neither early nor late also gives null.
    return judged.early() ? fastMark_ : judged.late() ? slowMark_ : nullptr;
}

// Shows one mark and hides the other; null hides both. The choice is kept in shownMark_ so that
// blink() can flash it along with the word.
void Judge::showMark(engine::Label* mark) {
    shownMark_ = mark;
    for (engine::Label* each : {fastMark_, slowMark_}) {
        if (each) {
            each->setVisible(each == shownMark_);
        }
    }
}

void Judge::setJudgeKind(int kind, int chain, std::optional<double> deviationMs) {
    // The kind is used as an index into rows_, so one out of range is ignored and the previous
    // judgement stays up.
    if (kind < terms::kMiss || kind > terms::kPerfect) {
        return;
    }
    showMark(markOf(kind, deviationMs));
    kind_ = kind;
    shown_ = true;
    // Chains of 1000 and more keep counting digits, but only three places are ever drawn.
    digitCount_ = 0;
    // Digits are stored ones first: 257 gives 7, 5, 2 and a count of 3. A chain of 0 or less gives
    // a count of 0, so the word stands alone.
    for (int rest = chain > 0 ? chain : 0; rest > 0; rest /= 10) {
        if (digitCount_ < 3) {
            digits_[digitCount_] = rest % 10;
        }
        ++digitCount_;
    }
    // Needs kind_ and digitCount_ to be set already. It also makes the row visible again if the
    // last blink had left it hidden.
    layOut();
    if (kind_ == terms::kMiss) {
        return;
    }
    Row& row = rows_[kind_];
    for (int i = 0; i < digitCount_ && i < 3; ++i) {
        if (row.digits[i]) {
            row.digits[i]->setTexture(digitPicture(digits_[i]));
        }
    }
}

void Judge::placeDefaults(Row& row, int kind) {
    if (row.word) {
        row.word->setPosition(base_.x + kDefaultWordX, base_.y);
    }
    for (int place = kOnes; place <= kHundreds; ++place) {
        if (row.digits[place - 1]) {
            row.digits[place - 1]->setPosition(base_.x + kDefaultDigitX[kind][place - 1], base_.y);
        }
    }
}

void Judge::setRowVisible(Row& row, bool visible) {
    if (row.word) {
        row.word->setVisible(visible);
    }
    for (engine::Sprite* digit : row.digits) {
        if (digit) {
            digit->setVisible(visible);
        }
    }
}

bool Judge::digitShown(int place) const {
    // A count above 3 shows no digit at all, so from a chain of 1000 on the word stands alone.
    return digitCount_ <= 3 && place <= digitCount_;
}

void Judge::layOut() {
    for (int kind = terms::kGood; kind <= terms::kPerfect; ++kind) {
        Row& row = rows_[kind];
        // The row may still be shifted from a shorter chain, so it goes back to the three-digit
        // places first. The branches below then change only x, and counts other than 1 and 2 keep
        // the defaults.
        placeDefaults(row, kind);
        const bool shown = kind == kind_;
        if (row.word) {
            row.word->setVisible(shown);
        }
        for (int place = kOnes; place <= kHundreds; ++place) {
            if (row.digits[place - 1]) {
                row.digits[place - 1]->setVisible(shown && digitShown(place));
            }
        }
        engine::Sprite* ones = row.digits[kOnes - 1];
        engine::Sprite* tens = row.digits[kTens - 1];
        if (digitCount_ == 2) {
            if (row.word) {
                row.word->setPositionX(base_.x + kTwoDigitWordX);
            }
            if (ones) {
                ones->setPositionX(base_.x + kTwoDigitX[kind][0]);
            }
            if (tens) {
                tens->setPositionX(base_.x + kTwoDigitX[kind][1]);
            }
        } else if (digitCount_ == 1) {
            if (row.word) {
                row.word->setPositionX(base_.x + kOneDigitWordX);
            }
            if (ones) {
                ones->setPositionX(base_.x + kOneDigitX[kind]);
            }
        }
    }
    if (rows_[terms::kMiss].word) {
        rows_[terms::kMiss].word->setVisible(kind_ == terms::kMiss);
    }
}

Judge::Row* Judge::shownRow() {
    // Null before the first judgement and for a miss, so neither animation touches the miss word,
    // which stays up steadily.
    return shown_ && kind_ != terms::kMiss ? &rows_[kind_] : nullptr;
}

void Judge::update(float /*dt*/) {
    // The counter runs through 18 values and is not reset by a new judgement, so an animation may
    // join its cycle part way through.
    if (++frameCounter_ > kLastFrame) {
        frameCounter_ = 0;
    }
    if (kind_ == terms::kPerfect) {
        cycleColour();
    } else {
        blink();
    }
}

void Judge::cycleColour() {
    Row* row = shownRow();
    if (!row) {
        return;
    }
    engine::Color3B colour;
    // The colour changes every third frame: magenta at 1, cyan at 4, yellow at 7, then the same
    // again from 10. On the frames between, the last colour stays.
    switch (frameCounter_) {
        case 1:
        case 10:
            colour = kMagenta;
            break;
        case 4:
        case 13:
            colour = kCyan;
            break;
        case 7:
        case 16:
            colour = kYellow;
            break;
        default:
            return;
    }
    if (row->word) {
        row->word->setColor(colour);
    }
    for (engine::Sprite* digit : row->digits) {
        if (digit) {
            digit->setColor(colour);
        }
    }
}

void Judge::blink() {
    Row* row = shownRow();
    if (!row) {
        return;
    }
    bool visible;
    // Three frames on, three frames off: shown from 1, hidden from 4, shown from 7 and so on. The
    // last hidden stretch covers 16, 17 and 0.
    switch (frameCounter_) {
        case 1:
        case 7:
        case 13:
            visible = true;
            break;
        case 4:
        case 10:
        case 16:
            visible = false;
            break;
        default:
            return;
    }
    if (row->word) {
        row->word->setVisible(visible);
    }
    if (shownMark_) {
        shownMark_->setVisible(visible);
    }
    for (int place = kOnes; place <= kHundreds; ++place) {
        // Places beyond the chain's length must stay hidden. Without digitShown() a chain of 7
        // would flash whatever digits the tens and hundreds last held.
        if (row->digits[place - 1] && digitShown(place)) {
            row->digits[place - 1]->setVisible(visible);
        }
    }
}
