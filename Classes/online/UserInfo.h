#pragma once

#include <cstdint>
#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "kit/XTLayer.h"

// The player's identity as the player may read it: player number, user name and inquiry id,
// with the warning to keep the inquiry id to oneself.
class UserInfo : public XTLayer {
  public:
    static UserInfo* create();
    bool init() override;
    void createData();

    // The three lines of the details. Japanese shows the number's first eight digits (zero-filled
    // to eight) as "dddd-dddd"; English shows it whole. The number is unsigned 64-bit throughout.
    static std::string details(uint64_t playerNumber, const std::string& userName,
                               const std::string& inquiryId, int language);
    static std::string warning(int language);

    engine::Label* getDetailsLabel() const { return detailsLabel_; }
    engine::Label* getWarningLabel() const { return warningLabel_; }
    engine::MenuItem* getCloseButton() const { return closeButton_; }

  private:
    engine::Label* detailsLabel_ = nullptr;
    engine::Label* warningLabel_ = nullptr;
    engine::MenuItem* closeButton_ = nullptr;
};
