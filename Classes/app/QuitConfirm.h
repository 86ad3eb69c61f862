#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"

// Asked over the title when Escape (a phone's or pad's Back) is pressed there: whether to end the
// game. Quit (Enter) ends it, Cancel (Escape again) closes the panel; a desktop player has a way
// out that is not closing the window.
class QuitConfirm : public XTLayer {
  public:
    static constexpr const char* kQuestionJapanese = "ゲームを終了しますか？";
    static constexpr const char* kQuestionEnglish = "Quit the game?";
    static constexpr const char* kQuitJapanese = "終了";
    static constexpr const char* kQuitEnglish = "Quit";
    static constexpr const char* kCancelJapanese = "キャンセル";
    static constexpr const char* kCancelEnglish = "Cancel";

    static QuitConfirm* create();
    bool init() override;

    engine::Label* getQuestion() const { return question_; }
    engine::MenuItem* getQuitButton() const { return quit_; }
    engine::MenuItem* getCancelButton() const { return cancel_; }

  private:
    void quitPressed(engine::Ref* sender);
    void cancelPressed(engine::Ref* sender);

    engine::Label* question_ = nullptr;
    engine::MenuItem* quit_ = nullptr;
    engine::MenuItem* cancel_ = nullptr;
    bool answered_ = false;  // the closing motion takes a while; a second press does nothing
};
