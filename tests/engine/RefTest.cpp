#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "EngineFixture.h"
#include "engine/Engine.h"

namespace {

using engine::RefPtr;

// An engine class that counts how often it is deleted.
template <class Base>
class Counted : public Base {
  public:
    explicit Counted(int& deletions) : deletions_(deletions) {}
    ~Counted() override { ++deletions_; }

  private:
    int& deletions_;
};

// A Ref whose init succeeds only when asked to.
class Checked : public engine::Ref {
  public:
    static int deletions;
    ~Checked() override { ++deletions; }
    bool init(bool ok) { return ok; }
};
int Checked::deletions = 0;

class CountedDelay : public engine::DelayTime {
  public:
    explicit CountedDelay(int& deletions) : deletions_(deletions) { initWithDuration(1); }
    ~CountedDelay() override { ++deletions_; }

  private:
    int& deletions_;
};

TEST(RefPtr, AdoptingTakesOverTheReferenceOfNewWithoutAddingOne) {
    int deletions = 0;
    auto* raw = new Counted<engine::Node>(deletions);
    {
        const RefPtr<engine::Node> owner = engine::adopt<engine::Node>(raw);
        EXPECT_EQ(raw->referenceCount(), 1);
        RefPtr<engine::Node> shared(raw);  // from a raw pointer: a reference of its own
        EXPECT_EQ(raw->referenceCount(), 2);
        RefPtr<engine::Ref> base = std::move(shared);  // moving passes the reference on
        EXPECT_EQ(raw->referenceCount(), 2);
        EXPECT_EQ(shared.get(), nullptr);
        base.reset();
        EXPECT_EQ(raw->referenceCount(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(RefPtr, MakeRefIsTheOnlyOwnerOrNothingWhenInitFails) {
    Checked::deletions = 0;
    {
        const RefPtr<Checked> made = engine::makeRef<Checked>(true);
        ASSERT_NE(made.get(), nullptr);
        EXPECT_EQ(made->referenceCount(), 1);
        EXPECT_FALSE(engine::AutoreleasePool::instance().contains(made.get()));
    }
    EXPECT_EQ(Checked::deletions, 1);
    EXPECT_EQ(engine::makeRef<Checked>(false).get(), nullptr);
    EXPECT_EQ(Checked::deletions, 2);
}

// Every engine object that keeps another one alive outside the tree: the kept one is deleted
// once, when its owner goes, and not before.
class HeldByAMember : public enginetest::EngineTest {};

TEST_F(HeldByAMember, TheHeldObjectGoesOnceWithItsOwner) {
    struct Case {
        const char* owner;
        // Makes the held object (with `deletions`) and the owner around it; the held one is
        // given to the owner only, the owner comes back autoreleased.
        std::function<engine::Ref*(int& deletions, engine::Ref*& held)> make;
        int references;  // of the held object once the pool has drained
    };
    const auto delay = [](int& deletions, engine::Ref*& held) {
        RefPtr<CountedDelay> action = engine::adopt(new CountedDelay(deletions));
        held = action.get();
        return action;
    };
    const Case cases[] = {
        {"Sequence",
         [&](int& n, engine::Ref*& held) {
             const RefPtr<CountedDelay> a = delay(n, held);
             return engine::Sequence::create({a.get(), engine::DelayTime::create(1)});
         },
         1},
        {"Spawn",
         [&](int& n, engine::Ref*& held) {
             const RefPtr<CountedDelay> a = delay(n, held);
             return engine::Spawn::create({a.get()});
         },
         1},
        {"Repeat",
         [&](int& n, engine::Ref*& held) {
             const RefPtr<CountedDelay> a = delay(n, held);
             return engine::Repeat::create(a.get(), 3);
         },
         1},
        {"RepeatForever",
         [&](int& n, engine::Ref*& held) {
             const RefPtr<CountedDelay> a = delay(n, held);
             return engine::RepeatForever::create(a.get());
         },
         1},
        {"EaseSineOut",
         [&](int& n, engine::Ref*& held) {
             const RefPtr<CountedDelay> a = delay(n, held);
             return engine::EaseSineOut::create(a.get());
         },
         1},
        {"ProgressTimer",
         [](int& n, engine::Ref*& held) {
             const RefPtr<engine::Sprite> sprite =
                 engine::adopt<engine::Sprite>(new Counted<engine::Sprite>(n));
             sprite->init();
             held = sprite.get();
             return engine::ProgressTimer::create(sprite);
         },
         1},
        {"TransitionFade",
         [](int& n, engine::Ref*& held) {
             const RefPtr<engine::Scene> in = engine::adopt<engine::Scene>(new Counted<engine::Scene>(n));
             in->init();
             held = in.get();
             return engine::TransitionFade::create(1.2f, in);
         },
         1},
        {"MenuItemToggle",
         [](int& n, engine::Ref*& held) {
             // The second item is not shown, so only the toggle holds it.
             const RefPtr<engine::MenuItem> shown = engine::adopt(new engine::MenuItem());
             const RefPtr<engine::MenuItem> hidden =
                 engine::adopt<engine::MenuItem>(new Counted<engine::MenuItem>(n));
             held = hidden.get();
             return engine::MenuItemToggle::createWithCallback(nullptr, {shown.get(), hidden.get()});
         },
         1},
        {"ListView",
         [](int& n, engine::Ref*& held) {
             const RefPtr<engine::Node> row = engine::adopt<engine::Node>(new Counted<engine::Node>(n));
             held = row.get();
             engine::ListView* list = engine::ListView::create();
             list->pushBackCustomItem(row);
             return list;
         },
         2},  // the list's and its container's, whose child the row is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        int deletions = 0;
        engine::Ref* held = nullptr;
        RefPtr<engine::Ref> owner = c.make(deletions, held);
        ASSERT_NE(owner.get(), nullptr);
        frames(1);  // the pool lets go of the owner: only the test holds it now
        EXPECT_EQ(owner->referenceCount(), 1);
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(held->referenceCount(), c.references);
        owner.reset();
        EXPECT_EQ(deletions, 1);
        frames(1);
        EXPECT_EQ(deletions, 1);
    }
}

TEST_F(HeldByAMember, ARunningActionAndAReplacedSceneGoOnceWhenLetGo) {
    int actionDeletions = 0;
    int sceneDeletions = 0;
    auto* first = new Counted<engine::Scene>(sceneDeletions);
    first->init();
    first->autorelease();
    engine::Director::instance().replaceScene(first);
    frames(1);
    ASSERT_EQ(engine::Director::instance().getRunningScene(), first);
    EXPECT_EQ(first->referenceCount(), 1);  // the director's alone

    auto* action = new CountedDelay(actionDeletions);
    action->autorelease();
    first->runAction(action);
    frames(1);
    EXPECT_EQ(action->referenceCount(), 1);  // the action manager's alone
    frames(60);                              // done after its second
    EXPECT_EQ(actionDeletions, 1);

    engine::Director::instance().replaceScene(engine::Scene::create());
    EXPECT_EQ(sceneDeletions, 0);
    frames(1);
    EXPECT_EQ(sceneDeletions, 1);
}

}  // namespace
