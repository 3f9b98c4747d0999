#pragma once
// What the exchange benchmarks share: a frame over a data folder and a job window that keeps
// only the progress range.
#include <filesystem>
#include <string>

#include "carddb/card_host.h"
#include "exchange/jobs.h"
#include "plat/textconv.h"

namespace bench {

inline std::wstring W(const std::filesystem::path& p) { return plat::Utf8ToWide(p.string()); }

class Frame : public ICardFrame {
 public:
  explicit Frame(std::filesystem::path p) : path_(std::move(p)) {}
  std::wstring DataFolder() const override { return W(path_); }

 private:
  std::filesystem::path path_;
};

class NoWindow : public exchange::IJobWindow, public ICardProgress {
 public:
  void SetRange(int32_t lower, int32_t upper) override { lower_ = lower, upper_ = upper; }
  void SetPos(int32_t) override {}
  void EnableCancel(bool) override {}
  ICardProgress* Progress() override { return this; }
  void GetRange(int32_t& lower, int32_t& upper) const override { lower = lower_, upper = upper_; }
  void Advance(int32_t) override {}

 private:
  int32_t lower_ = 0, upper_ = 0;
};

}  // namespace bench
