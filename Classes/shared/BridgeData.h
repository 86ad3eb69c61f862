#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/Variant.h"
#include "replay/PlayResult.h"
#include "shared/Property.h"

namespace picojson {
class value;
}

// The hand-over state: everything that outlives one screen. One instance per process, made on
// first use and never destroyed; only the main thread touches it.
class BridgeData {
  public:
    static BridgeData* sharedData();
    virtual ~BridgeData() = default;

    // Catalogue records made from one element of the server's replies. Keys missing from the
    // element, or of the wrong JSON type, are left out of the record. A member the screens read
    // with a number out of its range (an "id" beyond an int) refuses the record: the result is
    // empty and `refusal` says why. A member no screen reads ("music", "preview", "end",
    // "release") is left out when it cannot be held.
    static engine::VariantMap artistRecord(const picojson::value& element, std::string* refusal);
    static engine::VariantMap songRecord(const picojson::value& element, std::string* refusal);
    static engine::VariantMap packRecord(const picojson::value& element, std::string* refusal);
    static engine::VariantMap artistRecord(const picojson::value& element) {
        return artistRecord(element, nullptr);
    }
    static engine::VariantMap songRecord(const picojson::value& element) {
        return songRecord(element, nullptr);
    }
    static engine::VariantMap packRecord(const picojson::value& element) {
        return packRecord(element, nullptr);
    }
    // The same for an element of a server reply, which must also hold every member the screens
    // read ("id" first): nothing when it does not, with the reason in `why`.
    static std::optional<engine::VariantMap> readArtistRecord(const picojson::value& element,
                                                              std::string* why = nullptr);
    static std::optional<engine::VariantMap> readSongRecord(const picojson::value& element,
                                                            std::string* why = nullptr);
    static std::optional<engine::VariantMap> readPackRecord(const picojson::value& element,
                                                            std::string* why = nullptr);

    // The server base URL also sets the base of every endpoint ("php/" below it).
    virtual void setServerUrl(std::string url);
    virtual std::string getServerUrl() const { return serverUrl; }

    // The result records are edited in place by the play and the result screen.
    virtual PlayResult& getCurrentResult() { return currentResult; }
    virtual void setCurrentResult(const PlayResult& value) { currentResult = value; }
    virtual PlayResult& getLatestResult() { return latestResult; }
    virtual void setLatestResult(const PlayResult& value) { latestResult = value; }

    // The catalogue lists are replaced as a whole; the getters hand out the list itself.
    virtual engine::VariantList& getArtistList() { return artistList; }
    virtual void setArtistList(engine::VariantList value) { artistList = std::move(value); }
    virtual engine::VariantList& getMusicList() { return musicList; }
    virtual void setMusicList(engine::VariantList value) { musicList = std::move(value); }
    virtual engine::VariantList& getPackList() { return packList; }
    virtual void setPackList(engine::VariantList value) { packList = std::move(value); }

    VELNARI_PROPERTY(int32_t, platform, Platform);

  protected:
    std::string serverUrl;

    VELNARI_PROPERTY(std::string, phpUrl, PhpUrl);
    VELNARI_PROPERTY(std::string, storeUrl, StoreUrl);
    VELNARI_PROPERTY(int32_t, appVersion, AppVersion) = 4;
    VELNARI_PROPERTY(int32_t, language, Language) = 0;
    VELNARI_PROPERTY(uint64_t, playerNumber, PlayerNumber) = 0;
    VELNARI_PROPERTY(int32_t, difficulty, Difficulty) = 1;
    VELNARI_PROPERTY(int32_t, artistLimit, ArtistLimit) = 7;
    VELNARI_PROPERTY(bool, titleMusicPending, TitleMusicPending) = true;
    VELNARI_PROPERTY(std::string, userName, UserName) = "0";
    VELNARI_PROPERTY(std::string, pass, Pass) = "0";
    VELNARI_PROPERTY(std::string, entry, Entry) = "0";
    VELNARI_PROPERTY(std::string, sessionCode, SessionCode) = "0";
    VELNARI_PROPERTY(std::string, inquiryId, InquiryId) = "0";

  protected:
    engine::VariantList artistList;
    engine::VariantList musicList;
    engine::VariantList packList;

    VELNARI_PROPERTY(int32_t, selectedArtist, SelectedArtist) = 0;
    // The music selection opens on the chosen song's cover once (back from the options panel).
    VELNARI_PROPERTY(bool, reopenCover, ReopenCover) = false;

  protected:
    PlayResult currentResult;
    PlayResult latestResult;

    VELNARI_PROPERTY(int32_t, judgeDisplay, JudgeDisplay) = 0;
    VELNARI_PROPERTY(bool, debugMode, DebugMode) = false;
    VELNARI_PROPERTY(int32_t, noteSpeed, NoteSpeed) = 0;
    VELNARI_PROPERTY(int32_t, noteOffset, NoteOffset) = 0;
    VELNARI_PROPERTY(int32_t, touchSound, TouchSound) = 0;
    VELNARI_PROPERTY(int32_t, soundVolume, SoundVolume) = 10;
    VELNARI_PROPERTY(int32_t, touchSoundNo, TouchSoundNo) = 100;
    VELNARI_PROPERTY(uint32_t, effectPlaybackId, EffectPlaybackId) = 0;
    VELNARI_PROPERTY(uint32_t, musicPlaybackId, MusicPlaybackId) = 0;
    VELNARI_PROPERTY(uint32_t, previewPlaybackId, PreviewPlaybackId) = 0;
    VELNARI_PROPERTY(engine::VariantMap, selectMusic, SelectMusic);
    // The replay file of the play just ended, for the result screen to keep; "" for none.
    VELNARI_PROPERTY(std::string, playReplay, PlayReplay);
    // A replay file to play back instead of playing, taken up by the next play screen: it plays
    // the replay's song positions and touches. "" for an ordinary play.
    VELNARI_PROPERTY(std::string, watchedReplay, WatchedReplay);
    // Whether the perfect player plays: a replay says so of itself.
    VELNARI_PROPERTY(bool, autoplaying, Autoplaying) = false;

  public:
    // Tests and the tools start from a fresh state; the instance itself stays.
    void resetForTesting();

  protected:
    BridgeData();
};
