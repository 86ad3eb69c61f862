/*
 * Builds the play screen's scene and turns the selected song's BMS file into the rows its notes
 * are made from. load takes the tempo and the song id from BridgeData, runs the converter over the
 * file's text, moves the rows it made into chartRows and, when the conversion succeeded, has
 * plistContein load them.
 */
#include "GameScene.h"

#include "BridgeData.h"
#include "engine/FileUtils.h"

engine::Scene* GameScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    if (scene == nullptr)
        return nullptr;
    if (GameScene* layer = GameScene::create())
        scene->addChild(layer);
    return scene;
}

GameScene* GameScene::create() {
    return engine::makeAutoreleased<GameScene>();
}

bool GameScene::init() {
    return XTLayer::init();
}

// ---- Chart: BMS conversion ------------------------------------------------------------------

namespace {

int selectedSongId() {
    return BridgeData::sharedData()->getSelectMusic()["id"].asInt();
}

}  // namespace

bool GameScene::load(const char* path) {
    const engine::VariantMap song = BridgeData::sharedData()->getSelectMusic();
    const auto bpm = song.find("bpm");
    if (bpm != song.end())
        recordBpm = bpm->second.asFloat();
    // A new converter replaces the old one, so tempo rows and definitions of an earlier conversion
    // are gone.
    bms = BmsConverter(selectedSongId());
    const bool converted = bms.convert(engine::FileUtils::instance().readText(path ? path : ""));
    // Rows made before a failed pass stay in chartRows but are never loaded.
    for (engine::Variant& row : bms.chartRows)
        chartRows.push_back(std::move(row));
    // The moved-from rows still count as elements until they are cleared.
    bms.chartRows.clear();
    if (!converted)
        return false;
    plistContein();
    return true;
}

bool GameScene::loadHeader(const std::string& path) {
    return bms.loadHeader(BmsConverter::splitLines(engine::FileUtils::instance().readText(path)));
}

bool GameScene::loadBmsData(const std::string& path) {
    return bms.loadBmsData(BmsConverter::splitLines(engine::FileUtils::instance().readText(path)));
}
