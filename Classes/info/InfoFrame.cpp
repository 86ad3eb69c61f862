/*
 * Adds the shared dimmer, centred picture and close button to a panel, and returns the picture so
 * that the caller can put its content on it.
 */
#include "info/InfoFrame.h"

#include "engine/Menu.h"
#include "kit/PanelParts.h"
#include "kit/XTLayer.h"

engine::Sprite* InfoFrame::build(XTLayer* panel, const std::string& picture) {
    const engine::Size window = panel->getWinSize();
    panel->addChild(PanelParts::shade(window), 0);
    engine::Sprite* board = PanelParts::picture(panel, picture, {window.width / 2, window.height / 2});
    auto* close = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                [panel](engine::Ref* sender) {
                                                    panel->buttonMotion(sender);
                                                    // Only starts a 0.3 s motion, so the button outlives
                                                    // its own callback.
                                                    panel->popDown();
                                                });
    close->setCascadeOpacityEnabled(true);
    // In a window 640 wide the button sits at x = 320 - 272 = 48.
    close->setPosition(window.width / 2 - 272, 48);
    engine::Menu* menu = engine::Menu::create({close});
    menu->setPosition(0, 0);
    menu->setName("close");
    panel->addChild(menu, 1);
    // Lets the back key run the same callback as a tap.
    panel->setBackButton(close);
    return board;
}
