#pragma once

#include <string>

#include "app/DataUpdate.h"
#include "engine/Label.h"
#include "kit/XTLayer.h"

// The first screen of every run that is not a play: it loads the settings and the identity, shows
// the title with the catalogue update over it, and once the update is through, a tap leads on: a
// registered player is logged in on the spot, a new one goes to the Login screen to register.
namespace engine {
class UserDefault;
}

class TitleScene : public XTLayer {
  public:
    static constexpr float kLoginDelay = 0.8f;
    static constexpr float kBlinkSeconds = 1.2f;
    static constexpr int kSessionCodeLength = 16;
    static constexpr int kInquiryIdLength = 16;

    static engine::Scene* scene();
    static TitleScene* create();
    bool init() override;

    // The sound envelopes and the title music, then loadStoredData.
    void dataLoad();
    void dataCreate();
    void xtTouchesBegan(engine::Vec2 position) override;
    // Escape asks whether to quit (the panel takes the keys while it is up).
    bool backWithoutButton() override;

    // What every run loads before its first screen, a play too: the save folder, the identity,
    // a new session code, the inquiry id (made once and kept), the language (the stored one, else
    // Japanese on a Japanese device and English elsewhere) and the touch-sound settings.
    static void loadStoredData();
    // The inquiry id under "inquiry": the stored one, else `fresh`, which is stored for good. An
    // empty one (the secure random source failed just then) is never stored: the next start
    // makes it.
    static std::string keptInquiryId(engine::UserDefault& settings, const std::string& fresh);

    engine::Label* getTapPrompt() const { return tapPrompt; }
    DataUpdate* getDataUpdate() const { return dataUpdate; }
    bool isTapped() const { return tapped; }
    // The legal notice at the foot of the title.
    static constexpr const char* kNotice = "(C) 2026 Velnari. All rights reserved.";

  private:
    engine::Label* tapPrompt = nullptr;
    DataUpdate* dataUpdate = nullptr;  // a child while the update runs; cleared when it is done
    bool tapped = false;
};
