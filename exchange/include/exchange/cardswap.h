#pragma once
// Cardswap.so, the data exchange library: one entry point that runs one modal wizard per call.
#include <string>

#define CARDSWAP_API extern "C" __attribute__((visibility("default")))
#define CARDSWAP_API_CPP __attribute__((visibility("default")))

// Runs the wizard of `operation` over `block`: 0 backup (CCardBackupParams), 1 restore
// (CCardRestoreParams), 2 import (CCardImportParams), 3 export (CCardExportParams). Answers the
// button that closed the wizard, 12325 Finish or 2 Cancel, and 0 for the export whatever the
// outcome; any other operation answers 2 at once and shows nothing. The library keeps no
// pointer to the block afterwards.
CARDSWAP_API int QXCardDataOperate(void* block, unsigned int operation);

namespace exchange {

// The wizard's caption for an operation (the export's by its mode); empty for an unknown one.
CARDSWAP_API_CPP std::wstring WizardCaption(unsigned int operation, int exportMode);

}  // namespace exchange
