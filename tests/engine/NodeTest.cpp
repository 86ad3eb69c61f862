#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

TEST_F(EngineTest, ChildrenDrawByZOrderThenArrival) {
    struct Case {
        const char* name;
        int z;
    };
    for (const Case c : {Case{"a.png", 2}, {"b.png", -1}, {"c.png", 2}, {"d.png", 0}})
        scene->addChild(Sprite::create(c.name), c.z);
    frames(1);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"b.png", "d.png", "a.png", "c.png"}));
}
