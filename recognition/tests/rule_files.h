#pragma once
// Small rule files written by the tests into a temporary program folder.
#include <string>
#include <utility>
#include <vector>

#include "temp_program_folder.h"

namespace recogtest {

// rules/languageconfig.xml with one entry per code, naming rules/lang<code>.xml, which holds
// `body` inside its `details` root.
inline void WriteRuleFiles(const TempProgramFolder& folder,
                           const std::vector<std::pair<int, std::string>>& files) {
  std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<languageconfig>\r\n";
  for (const auto& [code, body] : files) {
    const std::string name = "lang" + std::to_string(code) + ".xml";
    config += "<language" + std::to_string(code) + ">" + name + "</language" +
              std::to_string(code) + ">\r\n";
    folder.WriteFile("rules/" + name,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<details>\r\n" + body +
                         "\r\n</details>\r\n");
  }
  config += "</languageconfig>\r\n";
  folder.WriteFile("rules/languageconfig.xml", config);
}

}  // namespace recogtest
