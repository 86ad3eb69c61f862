#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/Geometry.h"
#include "engine/Sprite.h"
#include "shared/GameTerms.h"

namespace engine {
class Label;
}

// The judgement word and the chain digits under the judgement line. One row of sprites per
// judgement (perfect, great, good), each a word and three digits; a miss shows its word only.
// The shown row blinks (great, good) or cycles its colour (perfect) frame by frame. When the
// player wants them, a great or a good has a small "FAST" or "SLOW" mark under it, which blinks
// with its row.
class Judge : public engine::Sprite {
  public:
    // Digit places, also the tags of the digit sprites: ones 1, tens 2, hundreds 3.
    static constexpr int kOnes = 1;
    static constexpr int kTens = 2;
    static constexpr int kHundreds = 3;

    static Judge* create();
    bool init() override;

    // Shows judgement `kind` (0 miss to 3 perfect) with the chain after it.
    void setJudgeKind(int kind, int chain);
    // The same, with how far from its note's time the judged moment was (ms, negative early), which
    // the early and late marks show.
    void setJudgeKind(int kind, int chain, std::optional<double> deviationMs);
    // Makes the early and late marks, in the font given; without it no judgement is ever marked.
    void showEarlyLate(const std::string& fontFile, float fontSize);
    void update(float dt) override;

    int getKind() const { return kind_; }
    int getDigitCount() const { return digitCount_; }
    int getFrameCounter() const { return frameCounter_; }
    engine::Vec2 getBase() const { return base_; }
    // The word of a judgement (0 to 3) and a digit (place 1 to 3) of a row (1 to 3); nullptr
    // when its picture is missing or the numbers are out of range.
    engine::Sprite* getWord(int kind) const;
    engine::Sprite* getDigit(int kind, int place) const;
    // The marks; nullptr while they are not shown.
    engine::Label* getFastMark() const { return fastMark_; }
    engine::Label* getSlowMark() const { return slowMark_; }

  private:
    struct Row {
        engine::Sprite* word = nullptr;
        std::array<engine::Sprite*, 3> digits{};  // by place - 1: ones, tens, hundreds
        engine::Color3B colour;
    };

    void layOut();
    void placeDefaults(Row& row, int kind);
    void setRowVisible(Row& row, bool visible);
    void cycleColour();
    void blink();
    bool digitShown(int place) const;
    Row* shownRow();
    void showMark(engine::Label* mark);
    engine::Label* markOf(int kind, std::optional<double> deviationMs) const;
    engine::Label* makeMark(const char* text, engine::Color3B colour, const std::string& fontFile,
                            float fontSize);

    std::array<Row, 4> rows_{};  // by kind; the miss row has a word only
    engine::Vec2 base_{120, 12};
    int digitCount_ = 0;
    std::array<int, 3> digits_{};  // least significant first
    int kind_ = terms::kMiss;
    bool shown_ = false;
    int frameCounter_ = 0;
    engine::Label* fastMark_ = nullptr;  // children of this node
    engine::Label* slowMark_ = nullptr;
    engine::Label* shownMark_ = nullptr;  // one of the two, or none
};
