#pragma once
// The import of a finished capture as a new card. The capture dialog leaves its files in the
// data folder (result.xml, result1.xml and result2.xml, cardjpg1/2.bmp and cardjpg1/2.jpg); the
// import checks them, copies the images into the Image folder under new names and scrambles
// them, stores the card with its recognised fields and deletes the working files.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"

class CCaptureImport {
 public:
  enum class Outcome {
    kNothing,       // no usable result.xml: nothing read, nothing deleted
    kIncomplete,    // a result file or an image is missing: nothing stored, nothing deleted
    kCopyFailed,    // an image could not be copied (message 14532): nothing stored
    kInsertFailed,  // the database refused the card (message 55088): its copies removed
    kStored,        // the card is stored and the working files are gone
  };

  struct Result {
    Outcome outcome = Outcome::kNothing;
    CCardRecord card;          // the stored card (CardID set) when kStored
    int mode = 0;              // 1 front only, 2 front and back
    int frontLanguage = 0;     // the `language` of each result file
    int backLanguage = 0;
    bool currentFolderToDefault = false;  // the shown folder was the recycle bin: show folder 1
  };

  // `frame` names the data folder (kelva.mdb, Image, the capture files) and the image names.
  explicit CCaptureImport(const ICardFrame& frame);

  // Imports the capture for the folder the main window shows (0 all cards, 5 recycle bin,
  // else a folder id). Messages go through the process's reporter.
  Result Import(int currentFolder);

  // The fields of one recognition result file into the card: one entry per `field` whose
  // classid is 0-29, in file order. False when the file or its root `rgat` can't be read.
  static bool ReadRecognitionResult(const std::wstring& path, int isFirst, CCardRecord& card, int& language);

 private:
  std::wstring File(const wchar_t* name) const;
  const ICardFrame& frame_;
  std::wstring folder_;
};
