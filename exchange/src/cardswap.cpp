// Cardswap.so's entry point: one modal wizard per call.
#include "exchange/cardswap.h"

#include "exchange/system_backends.h"
#include "exchange/transfer_wizards.h"
#include "exchange/wizard.h"

namespace exchange {

// Builds a title from the product name and the operation's own text. Only export looks at
// exportMode, which is why the other operations pass 0. An export mode outside 0 to 2 keeps the
// plain export title, and an unknown operation gives an empty string.
std::wstring WizardCaption(unsigned int operation, int exportMode) {
  const std::wstring product = Text(50000, L"Pallwick");
  switch (operation) {
    case 0: return product + Text(54028, L"名片备份向导");
    case 1: return product + Text(54029, L"名片恢复向导");
    case 2: return product + Text(54030, L"导入名片向导");
    case 3: {
      std::wstring caption = product + Text(54031, L"导出名片向导");
      if (exportMode == 0) caption += Text(54032, L"——按分类");
      if (exportMode == 1) caption += Text(54033, L"——选定记录");
      if (exportMode == 2) caption += Text(54034, L"——缓冲区");
      return caption;
    }
    default: return std::wstring();
  }
}

}  // namespace exchange

// The operation number alone decides which struct `block` is cast to, and the cast is unchecked,
// so the caller must pair 0 with backup, 1 with restore, 2 with import and 3 with export
// parameters.
CARDSWAP_API int QXCardDataOperate(void* block, unsigned int operation) {
  using namespace exchange;
  if (!block) return kWizardCancelled;
  UseSystemBackends();
  switch (operation) {
    case 0: {
      CBackupWizard wizard(WizardCaption(0, 0), *static_cast<CCardBackupParams*>(block));
      int result = wizard.ShowModal();
      // Cleared after the result is taken and before the local wizard is destroyed, so the block
      // goes back without a wizard pointer.
      static_cast<CCardBackupParams*>(block)->wizard = nullptr;
      return result;
    }
    case 1: {
      CRestoreWizard wizard(WizardCaption(1, 0), *static_cast<CCardRestoreParams*>(block));
      int result = wizard.ShowModal();
      static_cast<CCardRestoreParams*>(block)->wizard = nullptr;
      return result;
    }
    case 2: {
      auto& params = *static_cast<CCardImportParams*>(block);
      CImportWizard wizard(WizardCaption(2, 0), params);
      return wizard.ShowModal();
    }
    case 3: {
      auto& params = *static_cast<CCardExportParams*>(block);
      CExportWizard wizard(WizardCaption(3, params.mode), params);
      // The modal result is dropped: export answers 0 however the wizard ended.
      wizard.ShowModal();
      return 0;
    }
    default:
      return kWizardCancelled;
  }
}
