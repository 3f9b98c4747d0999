#include "app/view_panes.h"

#include "app/card_list_host.h"
#include "shell/panes.h"
#include "views/card_list_view.h"

void RegisterViewPanes() {
  RegisterPane(PaneKind::kBrowseLayout, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return CreateCardListPane(parent, doc, MakeMainFrameCardListHost(doc));
  });
}
