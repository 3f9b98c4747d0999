#pragma once
// What the card database needs of the main program. The application sets this once at start-up
// (and the main frame registers itself when it exists); tests set it directly.
#include <string>

namespace plat {
class Profile;
}

// The main frame as the card database sees it: the folder that holds kelva.mdb and the Image
// folder, without a trailing separator.
class ICardFrame {
 public:
  virtual ~ICardFrame() = default;
  virtual std::wstring DataFolder() const = 0;
  // A new image base name without extension: "%02d%02d%02d%02d%02d_%d_%d" from the local
  // second, minute, hour, day and month, the tick count and a random number; consecutive calls
  // use different tick counts.
  virtual std::wstring MakeImageName() const;
};

struct CardDbHost {
  // The application object's data folder (the folder made current at start-up).
  std::wstring dataFolder;
  // The application's profile, which keeps the card-id counter; null while no application
  // object exists.
  plat::Profile* profile = nullptr;
  // The application's main window; null when there is none.
  const ICardFrame* mainFrame = nullptr;
};

void SetCardDbHost(const CardDbHost& host);
const CardDbHost& GetCardDbHost();
