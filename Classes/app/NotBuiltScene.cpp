/*
 * Lays out a static notice of text labels, from the top of the window down, with one running y
 * that each line lowers for the next. The scene wraps one layer; init writes the fixed lines and
 * then the options that unavailableOptions finds to have no effect here. The font path has to be
 * chosen before the first addLine, which reads it for each label.
 */
#include "app/NotBuiltScene.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"

namespace {

constexpr const char* kFont = "fonts/NotoSans.ttf";
// Used only while the packaged font is missing too, so the notice can still be read.
constexpr const char* kSystemFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Each entry takes a line of 40 units, so four entries push the text below them down by 160.
const char* const kMissingScreens[] = {
    "Title and catalogue update (TitleScene)",
    "Registration and login (Login)",
    "Music select (MusicSelect)",
    "Result (ResultScene)",
};

}  // namespace

// When the layer cannot be made the scene is returned empty, so the caller still has a scene to
// run.
engine::Scene* NotBuiltScene::scene(const LaunchOptions& options) {
    auto* scene = engine::Scene::create();
    if (auto* layer = create(options)) {
        scene->addChild(layer);
    }
    return scene;
}

// A layer whose init fails is deleted by hand, because it has not been handed to autorelease yet.
NotBuiltScene* NotBuiltScene::create(const LaunchOptions& options) {
    auto* layer = new NotBuiltScene();
    if (!layer->init(options)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

std::vector<std::string> NotBuiltScene::unavailableOptions(const LaunchOptions& options) {
    // A play and the demo start before this screen; what is left here acts only in a play.
    std::vector<std::string> idle;
    if (options.play || options.demo) {
        return idle;
    }
    // The order is fixed whatever the command line's was: --autoplay and --input together give
    // those two names, in that order.
    if (options.autoplay) {
        idle.push_back("--autoplay");
    }
    if (!options.inputFile.empty()) {
        idle.push_back("--input");
    }
    if (options.exitAfterResult) {
        idle.push_back("--exit-after-result");
    }
    return idle;
}

bool NotBuiltScene::init(const LaunchOptions& options) {
    if (!engine::Layer::init()) {
        return false;
    }
    fontPath_ = engine::FileUtils::instance().exists(kFont) ? kFont : kSystemFont;
    const engine::Size win = engine::Director::instance().getWinSize();
    float y = win.height - 160;
    addLine("Velnari", 64, y, {56, 195, 253});
    y -= 110;
    addLine("This build does not have these screens yet:", 24, y, {255, 255, 255});
    y -= 34;
    addLine("まだ作られていない画面:", 22, y, {200, 200, 200});
    y -= 56;
    for (const char* screen : kMissingScreens) {
        addLine(screen, 24, y, {255, 255, 255});
        y -= 40;
    }
    y -= 30;
    addLine("A play of one song: velnari --play SONG:DIFF", 22, y, {56, 195, 253});
    y -= 34;
    addLine("(--autoplay for a perfect player)", 20, y, {200, 200, 200});
    const std::vector<std::string> unavailable = unavailableOptions(options);
    if (!unavailable.empty()) {
        y -= 50;
        addLine("Options given that act only in a play:", 22, y, {255, 200, 80});
        y -= 36;
        std::string list;
        for (const std::string& option : unavailable) {
            // The two spaces go in front of each name but the first, for which the list is still
            // empty.
            list += (list.empty() ? "" : "  ") + option;
        }
        addLine(list, 22, y, {255, 200, 80});
    }
    return true;
}

void NotBuiltScene::addLine(const std::string& text, float size, float y, engine::Color3B colour) {
    auto* label = engine::Label::createWithTTF(text, fontPath_, size);
    label->setColor(colour);
    label->setPosition(engine::Director::instance().getWinSize().width / 2, y);
    addChild(label);
}
