#include "shell/app.h"
#include "shell/panes.h"
#include "views/card_list_view.h"

namespace {
// The views put their panes in place of the shell's stand-ins before the application starts.
const bool g_panesRegistered = (RegisterCardListPane(), true);
}  // namespace

wxIMPLEMENT_APP(CQXCARDApp);
