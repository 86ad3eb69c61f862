// The user info popup: the details in both languages (the player number is unsigned 64-bit, the
// Japanese layout shows its first eight digits), where they stand, and closing.
#include <cstdint>
#include <string>

#include "../field/FieldFixture.h"
#include "online/UserInfo.h"
#include "shared/BridgeData.h"

namespace {

// Language 0 picks the Japanese layout, and the other values tried, 2 included, give the English
// one. In Japanese a short number is padded with zeros on the left to eight digits and split after
// the fourth, so 321 becomes 00000321 and then 0000-0321. English prints the number whole and
// unpadded.
TEST(UserInfoText, TheDetailsInEitherLanguage) {
    struct Case {
        uint64_t number;
        int language;
        const char* firstLine;
    };
    // Zero and the largest 64-bit value are the edges: a signed or 32-bit conversion on the way to
    // the text would spoil the UINT64_MAX rows.
    for (const Case c : {Case{321, 0, "ユーザー ID：0000-0321"},
                         {321, 1, "User ID：321"},
                         {0, 0, "ユーザー ID：0000-0000"},
                         {0, 1, "User ID：0"},
                         {12345678, 0, "ユーザー ID：1234-5678"},
                         {123456789012, 0, "ユーザー ID：1234-5678"},  // only the first eight digits
                         {123456789012, 2, "User ID：123456789012"},
                         {UINT64_MAX, 0, "ユーザー ID：1844-6744"},
                         {UINT64_MAX, 1, "User ID：18446744073709551615"}}) {
        SCOPED_TRACE(c.firstLine);
        const std::string text = UserInfo::details(c.number, "Aki", "q1w2e3r4t5y6u7i8", c.language);
        // The name and the inquiry ID must come through unchanged in both layouts; only the
        // captions differ.
        const std::string rest = c.language == 0 ? "\nユーザー名：Aki\nお問い合わせID：q1w2e3r4t5y6u7i8"
                                                 : "\nUser Name：Aki\nInquiry ID：q1w2e3r4t5y6u7i8";
        EXPECT_EQ(text, c.firstLine + rest);
    }
}

// The text is compared whole, so the place of each line break counts too.
TEST(UserInfoText, TheWarningInEitherLanguage) {
    EXPECT_EQ(UserInfo::warning(0),
              "お問い合わせ ID "
              "は、\nあなたがこのアカウントの所有者であることを\n証明するための重要な情報になります。\n"
              "他人に知られますと\n成りすましなどのトラブルに繋がりますので、\n絶対に他人に知られないようにし"
              "てください。");
    EXPECT_EQ(UserInfo::warning(1),
              "The inquiry ID is critical for verifying that\nyou are the owner of this account.\n"
              "Never share it with anyone,\nas it could compromise the security of your account.");
}

class UserInfoTest : public fieldtest::FieldTest {
  protected:
    // The base SetUp runs first, before the pictures are added. Both headings are registered
    // because the test below goes through both languages in one scene.
    void SetUp() override {
        FieldTest::SetUp();
        addPanelPictures();
        addPicture("res/jpn_character_userinfo.png", 300, 40);
        addPicture("res/eng_character_userinfo.png", 300, 40);
        BridgeData* bridge = BridgeData::sharedData();
        bridge->setPlayerNumber(4321);
        bridge->setUserName("Mio");
        bridge->setInquiryId("AbCdEfGhIjKlMnOp");
    }
};

// Each round sets the language before create(), opens the popup, checks it and closes it, so the
// second round begins with the first popup off the scene.
TEST_F(UserInfoTest, ShowsTheIdentityAtItsPlaceAndCloses) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        BridgeData::sharedData()->setLanguage(language);
        UserInfo* info = UserInfo::create();
        ASSERT_NE(info, nullptr);
        // Starting at opacity 0 gives the later check for 255 its meaning: the value can only be
        // reached if the opening action really ran.
        info->setOpacity(0);
        info->setPosition(0, -50);
        scene()->addChild(info, 20);
        info->runAction(info->popUpNoSE());
        step(20);
        EXPECT_EQ(info->getOpacity(), 255);

        engine::Label* details = info->getDetailsLabel();
        // The Japanese text is taken from details(), whose format the first test pins down, while
        // the English one is spelt out, which also shows that the values set in BridgeData reach
        // the label.
        EXPECT_EQ(details->getString(), language == 0
                                            ? UserInfo::details(4321, "Mio", "AbCdEfGhIjKlMnOp", 0)
                                            : "User ID：4321\nUser Name：Mio\nInquiry ID：AbCdEfGhIjKlMnOp");
        EXPECT_EQ(details->getPosition(), (engine::Vec2{320, 568 + 119}));
        EXPECT_EQ(details->getAnchorPoint(), (engine::Vec2{0.5f, 1}));
        EXPECT_FLOAT_EQ(details->getLineHeight(), 39);
        EXPECT_EQ(details->getFontSize(), 26);
        engine::Label* warning = info->getWarningLabel();
        EXPECT_EQ(warning->getString(), UserInfo::warning(language));
        EXPECT_EQ(warning->getPosition(), (engine::Vec2{320, 568 - 18}));
        EXPECT_EQ(warning->getColor(), (engine::Color3B{255, 0, 192}));
        EXPECT_FLOAT_EQ(warning->getLineHeight(), 25.3f);
        EXPECT_EQ(warning->getFontSize(), 19);
        const char* heading =
            language == 0 ? "res/jpn_character_userinfo.png" : "res/eng_character_userinfo.png";
        // The heading is found by its picture path among the children. The flag stays false if the
        // picture is absent or belongs to the other language, as well as when its z-order or place
        // is wrong.
        bool headingShown = false;
        for (engine::Node* child : info->getChildren()) {
            if (fieldtest::pictureOf(child) == heading) {
                headingShown =
                    child->getLocalZOrder() == 5 && child->getPosition() == engine::Vec2{320, 568 + 156};
            }
        }
        EXPECT_TRUE(headingShown);

        EXPECT_EQ(info->getCloseButton()->getPosition(), (engine::Vec2{320 - 272, 48}));
        // Closing takes the popup off its parent, which may drop the last reference to it. The
        // extra retain, taken before the tap, keeps the object alive for the getParent() check,
        // and the release below balances it.
        info->retain();
        tap(info->getCloseButton());
        step(25);  // the closing motion takes 0.3 s
        EXPECT_EQ(info->getParent(), nullptr);
        info->release();
    }
}

}  // namespace
