/*
 * Switches the main view between browsing, editing, a new card and search results. SwitchViewMode
 * adjusts the host's layout, sends the document a request that depends on the old and new mode,
 * then records the mode and updates the title.
 */
#include "shell/view_modes.h"

// With a threshold of 600, a width of 150 gives 75000 and 600 gives 100000.
int WideColumnWidth(int clientWidth, int threshold) {
  return clientWidth < threshold ? clientWidth * 500 : 100000;
}

void ViewModeSwitch::Send(int kind, int folderId, const DocCard& card) {
  CDocRequest r;
  r.kind = kind;
  r.folderId = folderId;
  r.card = card;
  doc_.ApplyRequest(r);
}

void ViewModeSwitch::SwitchViewMode(int mode) {
  // Must be read before ShowCardColumn. Browsing again while the column was hidden still sends the
  // folder request; with it visible, nothing is sent.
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

  switch (mode) {
    case kModeResult: {
      if (querySource == kSourceDuplicates) {
        Send(kReqDuplicateNames, 0, DocCard{});
      } else {
        // Only a search asks the host; other sources use 0, the full text. Mode 4 sends
        // kReqSearchByName + 2, and a mode outside 0 to 7 sends nothing.
        const int k = querySource == kSourceSearch ? host_.QueryMode() : 0;
        if (k == 0)
          Send(kReqSearchFullText, 0, DocCard{});
        else if (k == 1)
          Send(kReqSearchInFolder, state.folderId, DocCard{});
        else if (k >= 2 && k <= 7)
          Send(kReqSearchByName + (k - 2), 0, DocCard{});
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
        Send(kReqEditDone, state.folderId, DocCard{});
      else if (viewMode == kModeNewCard)
        Send(kReqNewCardDone, state.folderId, DocCard{});
      else
        Send(kReqShowFolder, state.folderId, DocCard{});
      viewMode = kModeBrowse;
      break;
    case kModeNewCard:
      if (viewMode == kModeNewCard) {
        // A new card is already open here, and a refusal leaves it untouched.
        if (!host_.ConfirmLeaveEdit(kModeNewCard)) return;
      } else if (viewMode != kModeEdit) {
        host_.ShowBrowseLayout(false);
        host_.SetFormOnly(true);
      }
      Send(kReqNewCard, state.folderId, DocCard{});
      viewMode = kModeNewCard;
      break;
    default:
      return;
  }
  host_.ShowFrameTitle();
}
