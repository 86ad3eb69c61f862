/*
 * Shows a popup holding the current name and posts the box's text when OK is tapped. The tap runs
 * through the empty-name check to the request, and the sent text is kept in a member until the
 * reply arrives. A successful reply copies that text to the bridge and the settings, then closes
 * the popup. The close button leaves without sending anything.
 */
#include "online/NameChange.h"

#include "engine/HttpResponse.h"
#include "engine/Label.h"
#include "engine/UserDefault.h"
#include "kit/PanelParts.h"
#include "shared/BridgeData.h"
#include "shared/ServerReply.h"
#include "shared/Vornix.h"

NameChange* NameChange::create() {
    return engine::makeAutoreleased<NameChange>();
}

bool NameChange::init() {
    if (!initPanel()) {
        return false;
    }
    setOpacity(0);
    createBack();
    return true;
}

// Two coordinate systems are in use: the title, note, box and OK button are placed from the host's
// centre, while the close button hangs on this layer and is placed from the window.
void NameChange::createBack() {
    const float w = winSize.width;
    const float h = winSize.height;
    const bool japanese = bridge->getLanguage() == 0;
    addChild(PanelParts::shade(winSize));
    engine::Sprite* popup = PanelParts::picture(this, "res/popup_enterusername.png", {w / 2, h / 2});
    engine::Vec2 centre;
    engine::Node* host = PanelParts::controlsHost(this, popup, winSize, centre);

    PanelParts::picture(
        host, japanese ? "res/jpn_character_changeusername.png" : "res/eng_character_changeusername.png",
        {centre.x, centre.y + 156});
    engine::Label* note = engine::Label::createWithTTF(japanese ? "最大12文字" : "Maximum 12 characters",
                                                       fontFile, largeFontSize);
    note->setPosition(centre.x, centre.y - 11);
    host->addChild(note);

    box_ = engine::EditBox::create({420, 80}, "res/80.png");
    box_->setFont(fontFile, 26);
    box_->setPlaceHolder("USER NAME");
    box_->setPlaceholderFont(fontFile, 26);
    // Starts with the current name, so tapping OK without typing sends that same name again.
    box_->setText(bridge->getUserName());
    // The note above spells out 12 in both languages and has to follow this constant.
    box_->setMaxLength(kMaxNameLength);
    box_->setInputMode(engine::EditBox::InputMode::SingleLine);
    box_->setReturnType(engine::EditBox::ReturnType::Done);
    box_->setTextHorizontalAlignment(engine::TextAlign::Center);
    box_->setDelegate(this);
    box_->setPosition(centre.x, centre.y + 81);
    host->addChild(box_);

    okButton_ = PanelParts::captionButton("res/button_common.png", "OK", fontFile, largeFontSize,
                                          [this](engine::Ref* sender) { okPressed(sender); });
    if (okButton_) {
        okButton_->setPosition(centre.x, centre.y - 132);
        engine::Menu* okMenu = engine::Menu::create({okButton_});
        // At the origin, the menu leaves the button's position in the host's own coordinates.
        okMenu->setPosition(0, 0);
        host->addChild(okMenu, 10);
    }
    closeButton_ = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                 [this](engine::Ref* sender) { closePressed(sender); });
    // Passes the item's opacity on to the image inside it, so the two fade together.
    closeButton_->setCascadeOpacityEnabled(true);
    // With a window 640 wide this gives x = 320 - 272 = 48, the same distance from the left edge
    // as from the bottom.
    closeButton_->setPosition(w / 2 - 272, 48);
    engine::Menu* menu = engine::Menu::create({closeButton_});
    menu->setPosition(0, 0);
    addChild(menu, 10);
    setMainButton(okButton_);
    setBackButton(closeButton_);
}

// Accepts the first tap only. The flag is cleared and the button disabled before the request goes
// out, so quick repeated taps send a single name change.
void NameChange::okPressed(engine::Ref* sender) {
    if (!okOnce_) {
        return;
    }
    okOnce_ = false;
    if (okButton_) {
        okButton_->setEnabled(false);
    }
    buttonMotion(sender);
    nameCheck();
}

// Not tied to the OK flag, so the panel can be closed while a request is still waiting for its
// reply.
void NameChange::closePressed(engine::Ref* sender) {
    buttonMotion(sender);
    popDown();
}

// The replacement is written into the box itself, because nameEntry() reads the name from there;
// the player sees it as well. Only a text of length zero counts as empty, so a name made of spaces
// is sent as typed.
void NameChange::nameCheck() {
    if (box_->getText().empty()) {
        box_->setText(kEmptyName);
    }
    nameEntry();
}

void NameChange::nameEntry() {
    // What is stored on the server's yes is what was sent, whatever the box holds by then.
    sentName_ = box_->getText();
    // The new name is added to the common fields from getJsonData() under its own key, and would
    // replace a value already stored under that key.
    picojson::object fields = Vornix::getJsonData();
    fields["cName"] = picojson::value(sentName_);
    Vornix::postJson("nameChange.php", "UserEntry", fields, this,
                     [this](engine::HttpClient* client, engine::HttpResponse* response) {
                         nameEntryRequest(client, response);
                     });
}

void NameChange::nameEntryRequest(engine::HttpClient*, engine::HttpResponse* response) {
    // A refusal (a name the server will not take) is no success: the old name stays.
    if (!ServerReply::succeeded(response)) {
        return;
    }
    // The bridge serves the running game and the settings serve the next start. The key has to
    // stay the same as PlayerIdentity::kNameKey, which load() reads, and the flush comes before
    // the panel closes.
    bridge->setUserName(sentName_);
    settings->setStringForKey("name", sentName_);
    settings->flush();
    popDown();
}

// Only records the text for getReturnedText(). The request reads the box directly, so it does not
// depend on the return key.
void NameChange::editBoxReturn(engine::EditBox* box) {
    returnedText_ = box->getText();
}
