#pragma once

#include <array>
#include <optional>
#include <string>

#include "info/KeyMapDraft.h"
#include "kit/XTLayer.h"

namespace engine {
class Label;
class MenuItem;
class Sprite;
}  // namespace engine

// The key settings panel: it asks for a key for each lane in turn, the lane lit in a picture of
// the five lanes, then for the up, down, left and right flicks' keys, which Skip (Enter) leaves as
// they are. A key that already has a job in the new map is refused at once, with the reason, and
// the same lane is asked again. Escape and Enter keep their jobs (close and the panel's button)
// and cannot be chosen. Once every key is given the map is written to the preferences and used
// from the next play on; the close button (Escape) before that leaves the keys as they were.
class KeySettings : public XTLayer {
  public:
    static KeySettings* create();
    bool init() override;

    const KeyMapDraft& draft() const { return draft_; }
    engine::Label* getPromptLabel() const { return prompt_; }
    engine::Label* getMessageLabel() const { return message_; }
    engine::MenuItem* getSkipButton() const { return skipButton_; }
    engine::MenuItem* getOkButton() const { return okButton_; }
    // The picture of a slot (the lanes from the left, then the flicks) and the key it shows.
    engine::Sprite* getSlotBox(size_t slot) const { return boxes_.at(slot); }
    engine::Label* getSlotLabel(size_t slot) const { return keyLabels_.at(slot); }

  protected:
    // Every key but Escape: the answer for the slot asked, or Enter for Skip or OK.
    bool xtKeyPressed(const std::string& name) override;

  private:
    void createData();
    void createSlots(engine::Vec2 centre);
    engine::Label* label(const std::string& text, engine::Vec2 position, int fontSize);
    engine::MenuItem* button(const std::string& caption, engine::Vec2 position,
                             void (KeySettings::*pressed)());

    void skip();
    void close();
    void answered(const std::optional<KeyMapDraft::Refusal>& refusal);
    void finish();
    void show();

    std::string slotName(size_t slot) const;
    std::string promptText() const;
    std::string refusalText(const KeyMapDraft::Refusal& refusal) const;

    KeyMapDraft draft_{KeyLanes::defaults()};
    bool english_ = false;
    bool closing_ = false;
    std::array<engine::Sprite*, KeyMapDraft::kSlots> boxes_{};     // children of this panel
    std::array<engine::Label*, KeyMapDraft::kSlots> keyLabels_{};  // children of this panel
    engine::Label* prompt_ = nullptr;
    engine::Label* message_ = nullptr;
    engine::Label* note_ = nullptr;
    engine::MenuItem* skipButton_ = nullptr;  // in this panel's menus
    engine::MenuItem* okButton_ = nullptr;
    std::string saveProblem_;  // why the finished map could not be written, when it could not
};
