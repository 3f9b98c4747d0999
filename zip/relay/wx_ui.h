/*
 * Lets the archive operations ask for files and folders and show a wait cursor through the ZipUi
 * interface.
 */
#pragma once
#include "zipops/operations.h"

namespace zipops {

// wxFileDialog, wxDirDialog and wxBusyCursor.
class WxZipUi : public ZipUi {
 public:
  std::vector<std::string> ChooseFiles(const std::wstring& filter, bool multiple) override;
  std::optional<std::string> ChooseFolder(const std::wstring& title) override;
  std::shared_ptr<void> Busy() override;
};

}  // namespace zipops
