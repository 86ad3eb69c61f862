#pragma once

#include <string>

#include "engine/EditBox.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "kit/XTLayer.h"
#include "online/LoginFlow.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

// Between the title and the music selection: a registered player is logged in without input; a
// new one types a name into the popup, taps OK and is registered, then logged in. Only a login
// the server confirms leads on (menu music, then the music select screen). The steps themselves
// are LoginFlow's; this screen shows the popup and leaves when the flow is done.
class Login : public XTLayer, public engine::EditBoxDelegate {
  public:
    static constexpr float kLeaveDelay = 1.2f;
    static constexpr int kMaxNameLength = 12;

    static engine::Scene* scene();
    static Login* create();
    bool init() override;

    void nameEntry();
    void okPressed(engine::Ref* sender);

    void editBoxEditingDidBegin(engine::EditBox*) override {}
    void editBoxEditingDidEnd(engine::EditBox*) override {}
    void editBoxTextChanged(engine::EditBox*, const std::string&) override {}
    void editBoxReturn(engine::EditBox* box) override;

    void userEntry();
    void getUserEntryNo();
    void login();
    void loginRequest(engine::HttpClient* client, engine::HttpResponse* response);

    LoginFlow* getFlow() const { return flow.get(); }
    engine::EditBox* getEditBox() const { return editBox; }
    engine::MenuItem* getOkButton() const { return okButton; }
    engine::Sprite* getPopup() const { return popup; }
    engine::Label* getNote() const { return note; }

  private:
    void leaveForMusicSelect();
    void tellDefaultName();

    engine::RefPtr<LoginFlow> flow;
    engine::EditBox* editBox = nullptr;
    engine::Sprite* popup = nullptr;
    engine::Label* note = nullptr;
    engine::Menu* okMenu = nullptr;
    engine::MenuItem* okButton = nullptr;
    bool okTapped = false;
    bool leaving = false;
};
