#pragma once
#include <functional>

#include <wx/window.h>

class CQXCARDDoc;

// The panes of the main window that the views provide. Each kind has a creator; the frame and
// the main view create their panes through it, so the views register their own windows at
// start-up and a simple stand-in is used for a kind nobody registered.
enum class PaneKind {
  kButtonStrip,   // folder column, top
  kFolderPanel,   // folder column, bottom
  kBrowseLayout,  // card column: card list, detail list, card image
  kEditLayout,    // card column: edit form and image edit pane
  kPageColumn,    // the login and notice page
  kCardImage,     // browse layout: the card image pane beside the detail list
  kImageEdit,     // edit layout: the image edit pane beside the edit form
};

// A creator makes the pane as a child of `parent`; the pane enters itself in the document's
// view list and takes its role in the document's pane registry (PaneRole::kFolderPanel,
// kBrowseLayout; the strip and the edit layout their own slots), and leaves both when it goes.
using PaneCreator = std::function<wxWindow*(wxWindow* parent, CQXCARDDoc& doc)>;

void RegisterPane(PaneKind kind, PaneCreator creator);
wxWindow* CreatePane(PaneKind kind, wxWindow* parent, CQXCARDDoc& doc);
