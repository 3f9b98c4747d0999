#pragma once
// What the phone and SIM tests share: a progress bar that counts, and a card with a name and
// numbers whose entries are kept exactly as given.
#include <string>

#include "carddb/exchange_params.h"

class CountingProgress : public ICardProgress {
 public:
  void GetRange(int32_t& lower, int32_t& upper) const override {
    lower = lower_;
    upper = upper_;
  }
  void SetRange(int32_t lower, int32_t upper) override {
    lower_ = lower;
    upper_ = upper;
  }
  void Advance(int32_t steps) override { pos += steps; }
  int32_t lower_ = 0, upper_ = 0, pos = 0;
};

inline CCardRecord NumberCard(const std::wstring& name, const std::wstring& mobile,
                              const std::wstring& phone, int32_t mobileIndex = 0) {
  CCardRecord card;
  CFieldEntry e;
  for (auto [category, text] : {std::pair{kCatName, name}, std::pair{kCatMobile, mobile},
                                std::pair{kCatTelephone, phone}}) {
    e.Contents = text;
    if (!text.empty()) card.Entries[static_cast<size_t>(category)].push_back(e);
  }
  card.MobileIndex = mobileIndex;
  return card;
}
