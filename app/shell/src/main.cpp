#include "shell/app.h"

wxIMPLEMENT_APP(CQXCARDApp);
