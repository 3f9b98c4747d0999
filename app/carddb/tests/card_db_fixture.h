#pragma once
// A fresh copy of the shipped empty card database in a temporary program folder, the module's
// global connection open on it, a throw-away profile and a recording message reporter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "carddb/card_database.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "temp_program_folder.h"

// A main frame with a data folder; image names are numbered.
struct TestFrame : ICardFrame {
  std::wstring folder;
  mutable int names = 0;
  std::wstring DataFolder() const override { return folder; }
  std::wstring MakeImageName() const override { return L"img" + std::to_wstring(++names); }
};

class CardDbTest : public ::testing::Test {
 protected:
  CardDbTest();
  ~CardDbTest() override;

  std::wstring DbPath() const;
  // Runs SQL on a side connection to the same file (fixtures and checks).
  void Sql(const std::string& sql, const plat::db::Params& params = {});
  int64_t Scalar(const std::string& sql, const plat::db::Params& params = {});
  std::wstring ScalarText(const std::string& sql, const plat::db::Params& params = {});

  // A card with one entry per (category, text) pair, linked to the given folders.
  static CCardRecord MakeCard(std::vector<std::pair<int, std::wstring>> fields,
                              std::vector<uint32_t> folders = {1});
  // Stores rows directly: a main row, links (folder, deleted) and Detail rows.
  void StoreRaw(int cardId, std::vector<std::pair<int, int>> links,
                std::vector<std::pair<int, std::wstring>> fields);

  TempProgramFolder folder;
  plat::Profile profile;
  std::shared_ptr<plat::RecordingReporter> reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scopedReporter{reporter};
  plat::db::Connection side;
};
