/*
 * Checks which song records GameScene::refusalOf lets through: an empty string means playable, any
 * other text is a refusal.
 */
#include <gtest/gtest.h>

#include "play/GameScene.h"

namespace {

// A null argument leaves its key out, so {} in the cases below means a missing field.
engine::VariantMap record(engine::Variant id, engine::Variant bpm) {
    engine::VariantMap song{{"title", "T"}};
    if (!id.isNull()) {
        song["id"] = id;
    }
    if (!bpm.isNull()) {
        song["bpm"] = bpm;
    }
    return song;
}

TEST(SongRecord, PlayableWithANumericIdAndATempoTheClockCanRunAt) {
    EXPECT_EQ(GameScene::refusalOf(record(12, "150")), "");
    EXPECT_EQ(GameScene::refusalOf(record(12, "0.01")), "");
    EXPECT_EQ(GameScene::refusalOf(record(12, "9999")), "");
    EXPECT_EQ(GameScene::refusalOf(record(12, 128.5)), "");
}

TEST(SongRecord, RefusedWithoutThem) {
    struct Case {
        engine::Variant id, bpm;
    };
    // Each row spoils one field and keeps the other at a value accepted above, 12 or "150", so the
    // spoiled one must cause the refusal.
    const Case cases[] = {
        {{}, "150"},   {"twelve", "150"}, {3.5, "150"}, {-1, "150"},  {12, {}},
        {12, "0"},     {12, "0.009"},     {12, "-5"},   {12, "fast"}, {12, ""},
        {12, "10000"}, {12, "nan"},       {12, "150x"}, {12, " 150"}, {12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.asString() + " / " + c.bpm.asString());
        EXPECT_NE(GameScene::refusalOf(record(c.id, c.bpm)), "");
    }
}

}  // namespace
