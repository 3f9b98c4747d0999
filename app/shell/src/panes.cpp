/*
 * Creates the window for a pane kind, using the creator registered for that kind if there is one
 * and a simple built-in pane otherwise. RegisterPane fills the map that CreatePane reads, so a
 * registration affects only panes created after it. The built-in panes that show document data
 * join the document's view list on construction and leave it on destruction. Some also enter the
 * document's pane table, either from their own constructor or from CreatePane.
 */
#include "shell/panes.h"

#include <map>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "shell/document.h"
#include "shell/main_frame.h"

namespace {

// A local static is built on the first call, so RegisterPane may run from a static initialiser in
// another source file, whatever the initialisation order.
std::map<PaneKind, PaneCreator>& Creators() {
  static std::map<PaneKind, PaneCreator> creators;
  return creators;
}

wxString U(const char* s) { return wxString::FromUTF8(s); }

// A pane that unregisters itself from the document when its window goes.
class DocPane : public wxPanel, public IDocView {
 public:
  DocPane(wxWindow* parent, CQXCARDDoc& doc) : wxPanel(parent, wxID_ANY), doc_(doc) {
    doc_.AddView(this);
  }
  ~DocPane() override { doc_.RemoveView(this); }
  void OnUpdate(int) override {}

 protected:
  // Held by reference and used in the destructors, so the document must outlive the pane.
  CQXCARDDoc& doc_;
};

class StandInButtonStrip : public DocPane, public IButtonStrip {
 public:
  StandInButtonStrip(wxWindow* parent, CQXCARDDoc& doc) : DocPane(parent, doc) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    for (auto [id, text] : {std::pair{8026, "拍摄名片"}, {8027, "新建名片"}, {8028, "编辑名片"}}) {
      auto* b = new wxButton(this, id, U(text));
      b->Enable(id != 8026);  // the capture button waits for the capture library
      box->Add(b, 0, wxEXPAND | wxALL, 4);
    }
    SetSizer(box);
    doc_.Panes().SetButtonStrip(this);
  }
  // Runs before the DocPane destructor, so the strip leaves the pane table first and the view list
  // second.
  ~StandInButtonStrip() override { doc_.Panes().ForgetButtonStrip(this); }
  void EnableButton(int id, bool enable) override {
    // The search covers this pane and its children; an id with no button here is ignored.
    if (wxWindow* b = FindWindow(id)) b->Enable(enable);
  }
};

class StandInFolderPanel : public DocPane {
 public:
  StandInFolderPanel(wxWindow* parent, CQXCARDDoc& doc) : DocPane(parent, doc) {
    auto* list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_LIST | wxLC_SINGLE_SEL);
    for (const char* name : {"默认名片夹", "朋友", "同事", "商务", "回收站"})
      list->InsertItem(list->GetItemCount(), U(name));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list, 1, wxEXPAND);
    SetSizer(box);
    doc_.Panes().Set(PaneRole::kFolderPanel, this);
  }
};

class StandInLabelPane : public DocPane {
 public:
  StandInLabelPane(wxWindow* parent, CQXCARDDoc& doc, const char* text) : DocPane(parent, doc) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, U(text)), 0, wxALL, 8);
    SetSizer(box);
  }
};

// The page column until the login page is there: its link goes back to the card list, as the
// page's own "show the list" request does.
class StandInPageColumn : public DocPane {
 public:
  static constexpr int kShowListLink = 1001;
  StandInPageColumn(wxWindow* parent, CQXCARDDoc& doc) : DocPane(parent, doc) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, U("用户登录")), 0, wxALL, 8);
    auto* link = new wxHyperlinkCtrl(this, kShowListLink, U("查看名片列表"), "EVENT_SHOWLIST");
    box->Add(link, 0, wxALL, 8);
    SetSizer(box);
    // The handler does not skip the event, which keeps the control from its default of opening the
    // link text in a browser. Without a main frame the click does nothing.
    link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent&) {
      if (CMainFrame* frame = CMainFrame::Instance()) frame->ShowCardList();
    });
  }
};

}  // namespace

// A second registration for a kind replaces the first. Registering an empty creator brings the
// built-in pane back, because CreatePane also tests the stored value.
void RegisterPane(PaneKind kind, PaneCreator creator) { Creators()[kind] = std::move(creator); }

// A registered creator's result is returned as it is, and the pane table entries made further down
// are skipped for it.
wxWindow* CreatePane(PaneKind kind, wxWindow* parent, CQXCARDDoc& doc) {
  if (auto it = Creators().find(kind); it != Creators().end() && it->second)
    return it->second(parent, doc);
  switch (kind) {
    case PaneKind::kButtonStrip:
      return new StandInButtonStrip(parent, doc);
    case PaneKind::kFolderPanel:
      return new StandInFolderPanel(parent, doc);
    case PaneKind::kBrowseLayout: {
      auto* p = new StandInLabelPane(parent, doc, "名片列表");
      // StandInLabelPane serves two kinds, so the role is set here and not in its constructor.
      doc.Panes().Set(PaneRole::kBrowseLayout, p);
      return p;
    }
    case PaneKind::kEditLayout: {
      auto* p = new StandInLabelPane(parent, doc, "名片编辑");
      doc.Panes().Set(PaneRole::kEditLayout, p);
      return p;
    }
    case PaneKind::kPageColumn:
      return new StandInPageColumn(parent, doc);
    // Both kinds get a plain panel that is no document view, so it receives no OnUpdate calls.
    case PaneKind::kCardImage:
    case PaneKind::kImageEdit: {
      // Until the image views are there: an empty white pane.
      auto* p = new wxPanel(parent, wxID_ANY);
      p->SetBackgroundColour(*wxWHITE);
      return p;
    }
  }
  return nullptr;
}
