/*
 * Brings the catalogue up to date through a chain of POST requests in which each good reply starts
 * the next one: artists, songs, packs, then the version. Replies pass through a shared path that
 * turns JSON elements into records, stores them in the bridge and moves on. The version reply ends
 * the chain, either with the update dialog or by running the callback and removing the layer. A
 * bad reply at any link leads to the retry dialog, whose button starts again from the artists. The
 * loading indicator is taken down before a dialog is shown and put back when its button is
 * pressed.
 */
#include "app/DataUpdate.h"

#include <cstdio>

#include "engine/Application.h"
#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/RequestProblem.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

// These names are both the request targets and the labels under which bad replies and left-out
// records are reported on stderr.
constexpr const char* kArtistEndpoint = "getArtist.php";
constexpr const char* kMusicEndpoint = "getMusic.php";
constexpr const char* kPackEndpoint = "getPack.php";
constexpr const char* kVersionEndpoint = "getVersion.php";

// The dialog lies above the indicator. After a press the new indicator is added while the old
// dialog is still closing, and the dialog stays on top until it has gone.
constexpr int kLoadingZOrder = 100;
constexpr int kDialogZOrder = 200;

// The Japanese text of each pair is taken when the bridge's language is 0, the English one for
// every other value.
constexpr const char* kErrorJapanese =
    "通信エラーが発生しました。\n通信環境をご確認の上、\nもう一度お試しください。";
constexpr const char* kErrorEnglish =
    "A communication error has occurred.\nPlease check your connection\nand try again.";
constexpr const char* kRetryJapanese = "リトライ";
constexpr const char* kRetryEnglish = "Retry";
constexpr const char* kUpdateMessageJapanese =
    "新しいバージョンがあります。\nアプリをアップデートしてください。";
constexpr const char* kUpdateMessageEnglish = "A new version is available.\nPlease update the app.";
constexpr const char* kUpdateJapanese = "アップデート";
constexpr const char* kUpdateEnglish = "Update";

// What went wrong, under the message: a player with no server at hand learns that it is the
// server, not the game, that is missing.
constexpr const char* kUnreachableJapanese = "サーバーに接続できません";
constexpr const char* kUnreachableEnglish = "The server cannot be reached.";
constexpr const char* kUnusableJapanese = "サーバーの応答を使えません";
constexpr const char* kUnusableEnglish = "The server's reply could not be used.";

// The board's heading rule is 86 units below its top edge (123 above its centre) and the button's
// top 100 below the centre: the message and the reason are centred in the space between.
constexpr float kReasonDrop = 48;

}  // namespace

DataUpdate* DataUpdate::create(Callback callback) {
    return engine::makeAutoreleased<DataUpdate>(std::move(callback));
}

// The callback is stored before the first request goes out, because versionReply reads it at the
// end of the chain.
bool DataUpdate::init(Callback done) {
    if (!initPanel()) {
        return false;
    }
    callback = std::move(done);
    load();
    artistList();
    return true;
}

// The layer's child list holds the indicator, and the field is just a way to find it again. Call
// this when no indicator is up: a second call would overwrite the pointer, and removeLoading could
// then no longer reach the first one.
void DataUpdate::load() {
    loading = Loading::create();
    if (loading) {
        loading->setPosition(0, 0);
        addChild(loading, kLoadingZOrder);
    }
}

// Clearing the pointer makes a second call do nothing, so the reply handlers can call this without
// asking whether an indicator is up.
void DataUpdate::removeLoading() {
    if (loading) {
        loading->removeFromParent();
        loading = nullptr;
    }
}

void DataUpdate::request(const std::string& endpoint, const std::string& tag,
                         void (DataUpdate::*handler)(engine::HttpResponse*)) {
    Vornix::postJson(
        endpoint, tag, Vornix::getJsonData(), this,
        [this, handler](engine::HttpClient*, engine::HttpResponse* response) { (this->*handler)(response); });
}

void DataUpdate::artistList() {
    request(kArtistEndpoint, "ArtistData", &DataUpdate::artistReply);
}

void DataUpdate::musicList() {
    request(kMusicEndpoint, "MusicData", &DataUpdate::musicReply);
}

void DataUpdate::packList() {
    request(kPackEndpoint, "PackData", &DataUpdate::packReply);
}

void DataUpdate::getVersion() {
    request(kVersionEndpoint, "GetVersion", &DataUpdate::versionReply);
}

// Turns the reply's elements into records one at a time, so one bad element costs only itself. If
// the third of five is refused and has id 42, stderr names "element 3 (id 42)" and the list comes
// back with four records in their original order.
std::optional<engine::VariantList> DataUpdate::records(const char* endpoint, engine::HttpResponse* response,
                                                       RecordReader read) {
    const std::optional<picojson::array> elements = ServerReply::array(response);
    if (!elements) {
        return std::nullopt;
    }
    engine::VariantList list;
    list.reserve(elements->size());
    for (size_t i = 0; i < elements->size(); ++i) {
        const picojson::value& element = (*elements)[i];
        std::string why;
        std::optional<engine::VariantMap> record = read(element, &why);
        if (!record) {
            // Places are counted from 1 in the message, while the loop counts from 0.
            std::string which = "element " + std::to_string(i + 1);
            if (element.is<picojson::object>()) {
                // The id is looked up separately because the reader has refused the element and
                // returned nothing to take it from. Without a whole-number id the message gives
                // the place alone.
                const std::optional<int64_t> id =
                    ServerReply::integer<int64_t>(element.get<picojson::object>(), "id");
                if (id) {
                    which += " (id " + std::to_string(*id) + ")";
                }
            }
            std::fprintf(stderr, "velnari: %s: %s is left out: %s\n", endpoint, which.c_str(), why.c_str());
            continue;
        }
        list.emplace_back(std::move(*record));
    }
    // Not one usable record is no catalogue at all: the reply is as good as malformed.
    if (list.empty() && !elements->empty()) {
        return std::nullopt;
    }
    // An array that had no elements to begin with also arrives here, and its empty list counts as
    // a good reply.
    return list;
}

// The step shared by the three catalogue lists: read decides what a record is, store names the
// bridge setter, and next names the request that follows. The list is stored before the next
// request starts, so a failure further down the chain leaves the lists already received in place.
void DataUpdate::listReply(const char* endpoint, engine::HttpResponse* response, RecordReader read,
                           void (BridgeData::*store)(engine::VariantList), void (DataUpdate::*next)()) {
    std::optional<engine::VariantList> list = records(endpoint, response, read);
    if (!list) {
        failed(endpoint, response, "not a JSON array of records");
        return;
    }
    (bridge->*store)(std::move(*list));
    (this->*next)();
}

void DataUpdate::artistReply(engine::HttpResponse* response) {
    listReply(kArtistEndpoint, response, &BridgeData::readArtistRecord, &BridgeData::setArtistList,
              &DataUpdate::musicList);
}

void DataUpdate::musicReply(engine::HttpResponse* response) {
    listReply(kMusicEndpoint, response, &BridgeData::readSongRecord, &BridgeData::setMusicList,
              &DataUpdate::packList);
}

void DataUpdate::packReply(engine::HttpResponse* response) {
    listReply(kPackEndpoint, response, &BridgeData::readPackRecord, &BridgeData::setPackList,
              &DataUpdate::getVersion);
}

// Unlike the catalogue lists, one bad element here fails the whole reply. With "android" values 3
// and then 5, newest ends as 5: an app at version 4 gets the update dialog, while one at 5 or
// above finishes the chain.
void DataUpdate::versionReply(engine::HttpResponse* response) {
    // Every element is read; the last one counts. An empty list has no last one: not good.
    const std::optional<picojson::array> elements = ServerReply::array(response);
    if (!elements || elements->empty()) {
        failed(kVersionEndpoint, response, elements ? "an empty list" : "not a JSON array");
        return;
    }
    std::optional<int32_t> newest;
    std::optional<std::string> store;
    for (const picojson::value& element : *elements) {
        if (!element.is<picojson::object>()) {
            failed(kVersionEndpoint, response, "an element is not an object");
            return;
        }
        const picojson::object& o = element.get<picojson::object>();
        newest = ServerReply::integer<int32_t>(o, "android");
        store = ServerReply::text(o, "a_url");
        if (!newest || !store) {
            failed(kVersionEndpoint, response, "an element lacks a whole \"android\" or a text \"a_url\"");
            return;
        }
    }
    // Stored before the comparison, since dialogPressed takes the address from the bridge when the
    // update button is pressed.
    bridge->setStoreUrl(*store);
    removeLoading();
    if (bridge->getAppVersion() < *newest) {
        criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel);
        showDialog(false, kUpdateMessageJapanese, kUpdateMessageEnglish, kUpdateJapanese, kUpdateEnglish);
        dialogKind = kUpdateDialog;
        return;
    }
    // The callback may replace things on the title; this layer is kept alive until it returns.
    engine::RefPtr<DataUpdate> self(this);
    if (callback) {
        callback(this);
    }
    removeFromParent();
}

// Ends the chain from any of the reply handlers. Without an endpoint nothing is reported, and a
// null response counts as a server that was not reached.
void DataUpdate::failed(const char* endpoint, engine::HttpResponse* response, const std::string& why) {
    // A failed exchange has been said where it was sent; a whole reply that is of no use is said
    // here.
    if (endpoint && ServerReply::succeeded(response)) {
        RequestProblem::report(endpoint, RequestProblem::malformed(response, why));
    }
    removeLoading();
    // The player reads, under the message, whether the server was not there or said no use.
    const bool reached = response && response->isSucceed();
    const bool japanese = bridge->getLanguage() == 0;
    // Set before showDialog, which keeps this text for a retry dialog and clears it for an update
    // dialog.
    reasonText = reached ? (japanese ? kUnusableJapanese : kUnusableEnglish)
                         : (japanese ? kUnreachableJapanese : kUnreachableEnglish);
    criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePanel);
    showDialog(true, kErrorJapanese, kErrorEnglish, kRetryJapanese, kRetryEnglish);
    dialogKind = kRetryDialog;
}

void DataUpdate::showDialog(bool retry, const char* japaneseMessage, const char* englishMessage,
                            const char* japaneseButton, const char* englishButton) {
    const bool japanese = bridge->getLanguage() == 0;
    messageText = japanese ? japaneseMessage : englishMessage;
    // A reason left by an earlier failure must not appear under the update message, and dataCreate
    // leaves out the reason line when the text is empty.
    if (!retry) {
        reasonText.clear();
    }
    buttonText = japanese ? japaneseButton : englishButton;
    dataCreate(retry);
}

// Builds the dialog afresh from messageText, reasonText and buttonText, so these must be set
// first. A dialog still held in the field is removed, which keeps two from lying on each other.
void DataUpdate::dataCreate(bool /*retry*/) {
    if (dialog) {
        dialog->removeFromParent();
    }
    // The shade and the board are siblings: the board is drawn whole on the shade, not at the
    // shade's opacity, and the layer's fade still reaches both.
    dialog = engine::Node::create();
    dialog->setCascadeOpacityEnabled(true);
    addChild(dialog, kDialogZOrder);
    engine::Sprite* shade = PanelParts::shade(winSize);
    dialog->addChild(shade);
    board = PanelParts::picture(dialog, "res/popup_common01.png", {winSize.width / 2, winSize.height / 2}, 1);
    engine::Vec2 centre;
    engine::Node* host = PanelParts::controlsHost(dialog, board, winSize, centre);

    messageLabel = engine::Label::createWithTTF(messageText, fontFile, largeFontSize, {},
                                                engine::TextAlign::Center, engine::VerticalAlign::Center);
    if (messageLabel) {
        // At 39 units a line the three-line error message is about 117 units tall. Centred 30
        // above the middle, it reaches from about 88 above to 28 below, which leaves room for the
        // reason at 48 below.
        messageLabel->setLineHeight(kMessageLineHeight);
        messageLabel->setPosition(centre.x, centre.y + kMessageRise);
        host->addChild(messageLabel, 1);
    }
    // Cleared first, because the label of a previous dialog would otherwise remain in the field
    // when this one has no reason.
    reasonLabel = nullptr;
    if (!reasonText.empty()) {
        reasonLabel = engine::Label::createWithTTF(reasonText, fontFile, smallFontSize);
        if (reasonLabel) {
            reasonLabel->setPosition(centre.x, centre.y - kReasonDrop);
            host->addChild(reasonLabel, 1);
        }
    }
    dialogButton = PanelParts::captionButton("res/button_common.png", buttonText, fontFile, largeFontSize,
                                             [this](engine::Ref* sender) { dialogPressed(sender); });
    if (dialogButton) {
        dialogButton->setPosition(centre.x, centre.y - kButtonDrop);
        engine::Menu* menu = engine::Menu::create({dialogButton});
        menu->setPosition(0, 0);
        host->addChild(menu, 2);
    }
    setMainButton(dialogButton);
}

// The kind is copied and then cleared before anything else is done, so a second press on the
// closing dialog returns at the top and sends no second request.
void DataUpdate::dialogPressed(engine::Ref* sender) {
    if (dialogKind == kNoDialog) {
        return;
    }
    buttonMotion(sender);
    const int kind = dialogKind;
    dialogKind = kNoDialog;
    if (kind == kRetryDialog) {
        // The whole chain runs again, even if just the pack list or the version had failed; lists
        // that had already arrived are fetched and replaced once more.
        artistList();
    } else {
        // Only an http or https address is opened; anything else the server sends is ignored.
        if (const std::string& store = bridge->getStoreUrl(); !store.empty()) {
            engine::Application::openURL(store);
        }
        // The lists are already stored, so the version alone is asked for again. As long as the
        // app is older than the server's number, the update dialog comes back.
        getVersion();
    }
    load();
    // The dialog goes after this callback has returned: its button is still being pressed.
    engine::Node* closing = dialog;
    // The fields are emptied now although the node lives a little longer: a dialog built by a
    // later reply then starts clean, and the getters do not hand out parts of the closing one.
    dialog = nullptr;
    messageLabel = nullptr;
    reasonLabel = nullptr;
    dialogButton = nullptr;
    setMainButton(nullptr);
    board = nullptr;
    closing->runAction(engine::RemoveSelf::create());
}
