#pragma once

#include <functional>
#include <optional>
#include <string>

#include <picojson.h>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Variant.h"
#include "kit/Loading.h"
#include "kit/XTLayer.h"

class BridgeData;
namespace engine {
class HttpResponse;
}

// The catalogue update over the title: artists, songs, packs and the app version, one request
// after the other, each good reply replacing its list in the hand-over state. While it runs the
// loading indicator turns and nothing beneath can be touched. Any reply that is not good (failed,
// refused, empty, unreadable, a number out of range) shows the retry dialog; a newer app version
// on the server shows the update dialog; otherwise the completion callback runs and the layer
// removes itself.
class DataUpdate : public XTLayer {
  public:
    enum DialogKind { kNoDialog = 0, kRetryDialog = 1, kUpdateDialog = 2 };
    using Callback = std::function<void(DataUpdate*)>;

    static constexpr float kMessageLineHeight = 39;
    static constexpr float kMessageRise = 30;
    static constexpr float kButtonDrop = 132;

    static DataUpdate* create(Callback callback);
    using XTLayer::init;
    bool init(Callback callback);

    void artistList();
    void musicList();
    void packList();
    void getVersion();
    // A new loading indicator at (0, 0), z-order 100.
    void load();
    // Shows the dialog with the current message and button texts.
    void dataCreate(bool retry);
    void dialogPressed(engine::Ref* sender);

    Loading* getLoading() const { return loading; }
    int getDialogKind() const { return dialogKind; }
    engine::Node* getDialog() const { return dialog; }
    engine::Label* getMessageLabel() const { return messageLabel; }
    // The line under a retry dialog's message that says what failed; nullptr on the update dialog.
    engine::Label* getReasonLabel() const { return reasonLabel; }
    engine::Sprite* getBoard() const { return board; }
    engine::MenuItem* getDialogButton() const { return dialogButton; }
    const std::string& getMessageText() const { return messageText; }
    const std::string& getButtonText() const { return buttonText; }

  private:
    using RecordReader = std::optional<engine::VariantMap> (*)(const picojson::value&, std::string*);
    // The catalogue request: identity block only; the reply goes to handler while this layer lives.
    void request(const std::string& endpoint, const std::string& tag,
                 void (DataUpdate::*handler)(engine::HttpResponse*));
    // A catalogue list: on a good reply it replaces the list in the hand-over state, then the next
    // request goes.
    void listReply(const char* endpoint, engine::HttpResponse* response, RecordReader read,
                   void (BridgeData::*store)(engine::VariantList), void (DataUpdate::*next)());
    void artistReply(engine::HttpResponse* response);
    void musicReply(engine::HttpResponse* response);
    void packReply(engine::HttpResponse* response);
    void versionReply(engine::HttpResponse* response);
    // The records of a good reply. An element that cannot be a record (no "id", a member the
    // screens read missing or out of range) is left out and said on stderr with its place and
    // why; the others stand. Nothing when the reply itself is not a list, or none of its elements
    // is a record.
    static std::optional<engine::VariantList> records(const char* endpoint, engine::HttpResponse* response,
                                                      RecordReader read);
    // The retry dialog; a reply that came whole but could not be used is said on stderr first.
    void failed(const char* endpoint = nullptr, engine::HttpResponse* response = nullptr,
                const std::string& why = {});
    void removeLoading();
    void showDialog(bool retry, const char* japaneseMessage, const char* englishMessage,
                    const char* japaneseButton, const char* englishButton);

    Callback callback;
    Loading* loading = nullptr;
    engine::Node* dialog = nullptr;
    engine::Sprite* board = nullptr;
    engine::Label* messageLabel = nullptr;
    engine::Label* reasonLabel = nullptr;
    engine::MenuItem* dialogButton = nullptr;
    std::string messageText;
    std::string buttonText;
    std::string reasonText;
    int dialogKind = kNoDialog;
};
