#include "shell/view_modes.h"

#include "shell/document.h"

#include "plat/reporter.h"
#include "plat/strtable.h"

bool ConfirmLeaveEditForm(IEditForm* form) {
  if (!form) return true;
  CCardRecord card;
  if (form->GetEditedCard(card)) {
    if (!form->IsCardModified()) return true;
    switch (plat::ShowMessage(plat::LoadStr(14495), plat::LoadStr(16481),
                              plat::kYesNoCancel | plat::kIconInformation)) {
      case plat::kAnswerYes:
        return form->CommitCard();
      case plat::kAnswerNo:
        return true;
      default:
        return false;
    }
  }
  if (form->IsCardModified()) return true;
  plat::ShowMessage(plat::LoadStr(14494) + L"!", plat::LoadStr(16481), plat::kIconInformation);
  return false;
}

int WideColumnWidth(int clientWidth, int threshold) {
  return clientWidth < threshold ? clientWidth * 500 : 100000;
}

void ViewModeSwitch::Send(int kind, int folderId, const CCardRecord& card) {
  CDocRequest r;
  r.kind = kind;
  r.folderId = folderId;
  r.card = card;
  doc_.ApplyRequest(r);
}

void ViewModeSwitch::SwitchViewMode(ViewMode mode) {
  const bool cardColumnWasVisible = host_.CardColumnVisible();
  host_.ShowCardColumn();
  const CDocRequest state = doc_.GetState();

  if (mode == kModeBrowse && state.kind == kReqUncategorised) {
    // The document is showing the uncategorised cards: restore the layout only.
    if (viewMode == kModeEdit) {
      host_.ShowBrowseLayout(true);
    } else if (viewMode == kModeNewCard) {
      host_.SetFormOnly(false);
      host_.ShowBrowseLayout(true);
    }
    viewMode = kModeBrowse;
    host_.ShowFrameTitle();
    return;
  }

  const bool leavingNewCard = viewMode == kModeNewCard && mode != kModeNewCard;
  switch (mode) {
    case kModeResult: {
      if (querySource == kSourceDuplicates) {
        Send(kReqDuplicateNames, 0, CCardRecord{});
      } else {
        const int k = querySource == kSourceSearch ? host_.QueryMode() : 0;
        if (k == 0)
          Send(kReqSearchFullText, 0, CCardRecord{});
        else if (k == 1)
          Send(kReqSearchInFolder, state.folderId, CCardRecord{});
        else if (k >= 2 && k <= 7)
          Send(kReqSearchByName + (k - 2), 0, CCardRecord{});
      }
      viewMode = kModeResult;
      break;
    }
    case kModeEdit:
      if (viewMode == kModeEdit) return;
      if (viewMode != kModeNewCard) host_.ShowBrowseLayout(false);
      Send(kReqEditCard, state.folderId, state.card);
      viewMode = kModeEdit;
      break;
    case kModeBrowse:
      if (viewMode == kModeBrowse && cardColumnWasVisible) return;
      if (viewMode == kModeEdit)
        Send(kReqEditDone, state.folderId, CCardRecord{});
      else if (viewMode == kModeNewCard)
        Send(kReqNewCardDone, state.folderId, CCardRecord{});
      else
        Send(kReqShowFolder, state.folderId, CCardRecord{});
      viewMode = kModeBrowse;
      break;
    case kModeNewCard:
      if (viewMode == kModeNewCard) {
        if (!host_.ConfirmLeaveEdit(kModeNewCard)) return;
      } else if (viewMode != kModeEdit) {
        host_.ShowBrowseLayout(false);
        host_.SetFormOnly(true);
      }
      Send(kReqNewCard, state.folderId, CCardRecord{});
      viewMode = kModeNewCard;
      break;
    default:
      return;
  }
  // The form alone is the new-card mode's own layout: leaving the mode gives the image pane
  // back, or every card edited afterwards is shown without its image. Only now, once the mode
  // has changed: the request above lays the main view out again, and while the mode still read
  // "new card" that took the form alone once more.
  if (leavingNewCard) host_.SetFormOnly(false);
  host_.ShowFrameTitle();
}
