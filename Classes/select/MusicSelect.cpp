#include "select/MusicSelect.h"

#include "engine/Label.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"

engine::Scene* MusicSelect::scene() {
    auto* scene = engine::Scene::create();
    if (auto* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

MusicSelect* MusicSelect::create() {
    return engine::makeAutoreleased<MusicSelect>();
}

bool MusicSelect::init() {
    if (!XTLayer::init()) {
        return false;
    }
    const float w = winSize.width;
    const float h = winSize.height;
    PanelParts::picture(this, "res/background_play.jpg", {w / 2, h / 2});
    const bool japanese = bridge->getLanguage() == 0;
    const std::string text = (japanese ? "ようこそ、" : "Welcome, ") + bridge->getUserName() +
                             (japanese ? " さん\n曲選択画面は準備中です" : "\nMusic select is coming soon");
    if (auto* label =
            engine::Label::createWithTTF(text, fontFile, largeFontSize, {}, engine::TextAlign::Center)) {
        label->setPosition(w / 2, h / 2);
        addChild(label);
    }
    return true;
}
