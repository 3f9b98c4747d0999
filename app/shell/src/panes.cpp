#include "shell/panes.h"

#include <map>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "plat/textconv.h"
#include "carddb/global_card_db.h"
#include "shell/document.h"

namespace {

std::map<PaneKind, PaneCreator>& Creators() {
  static std::map<PaneKind, PaneCreator> creators;
  return creators;
}

wxString W(const std::wstring& s) { return wxString(s.c_str()); }
wxString U(const char* s) { return wxString::FromUTF8(s); }

// The live cards of a folder (0: all folders) in card-id order.
std::vector<CCardRecord> ListFolderCards(int folderId) {
  std::vector<CCardRecord> cards;
  if (folderId == kFolderAllCards)
    CGlobalCardDb::LoadCardList(
        "SELECT * FROM CardQuery WHERE IsDeleted = 0 ORDER BY CardID, ContentID", cards);
  else
    CGlobalCardDb::LoadCardList(
        "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 "
        "ORDER BY CardID, ContentID",
        {static_cast<int64_t>(folderId)}, cards);
  return cards;
}

// A pane that unregisters itself from the document when its window goes.
class DocPane : public wxPanel, public IDocView {
 public:
  DocPane(wxWindow* parent, CQXCARDDoc& doc) : wxPanel(parent, wxID_ANY), doc_(doc) {
    doc_.AddView(this);
  }
  ~DocPane() override { doc_.RemoveView(this); }
  void OnUpdate(int) override {}

 protected:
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
    doc_.buttonStrip = this;
  }
  ~StandInButtonStrip() override {
    if (doc_.buttonStrip == this) doc_.buttonStrip = nullptr;
  }
  void EnableButton(int id, bool enable) override {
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
    doc_.folderPanel = this;
  }
};

// The card column's browse layout stand-in: the shown folder's cards, one row each.
class StandInBrowseLayout : public DocPane {
 public:
  StandInBrowseLayout(wxWindow* parent, CQXCARDDoc& doc) : DocPane(parent, doc) {
    caption_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL);
    list_->AppendColumn(U("编号"), wxLIST_FORMAT_LEFT, 60);
    list_->AppendColumn(U("姓名"), wxLIST_FORMAT_LEFT, 140);
    list_->AppendColumn(U("公司"), wxLIST_FORMAT_LEFT, 260);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(caption_, 0, wxALL, 4);
    box->Add(list_, 1, wxEXPAND);
    SetSizer(box);
    doc_.browseLayout = this;
    doc_.cardList = this;
  }
  void OnUpdate(int hint) override {
    if (hint != kReqShowFolder && hint != kReqChooseFolder && hint != kReqEditDone &&
        hint != kReqNewCardDone)
      return;
    const CDocRequest state = doc_.GetState();
    caption_->SetLabel(W(state.folderName));
    list_->DeleteAllItems();
    for (const CCardRecord& c : ListFolderCards(state.folderId)) {
      const long row = list_->InsertItem(list_->GetItemCount(), wxString::Format("%d", c.CardID));
      list_->SetItem(row, 1, W(FirstText(c, kCatName)));
      list_->SetItem(row, 2, W(FirstText(c, kCatCompany)));
    }
  }

 private:
  static std::wstring FirstText(const CCardRecord& card, int category) {
    const auto& entries = card.Entries[static_cast<size_t>(category)];
    return entries.empty() ? std::wstring() : entries.front().Contents;
  }
  wxStaticText* caption_;
  wxListCtrl* list_;
};

class StandInLabelPane : public DocPane {
 public:
  StandInLabelPane(wxWindow* parent, CQXCARDDoc& doc, const char* text) : DocPane(parent, doc) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, U(text)), 0, wxALL, 8);
    SetSizer(box);
  }
};

}  // namespace

void RegisterPane(PaneKind kind, PaneCreator creator) { Creators()[kind] = std::move(creator); }

wxWindow* CreatePane(PaneKind kind, wxWindow* parent, CQXCARDDoc& doc) {
  if (auto it = Creators().find(kind); it != Creators().end() && it->second)
    return it->second(parent, doc);
  switch (kind) {
    case PaneKind::kButtonStrip:
      return new StandInButtonStrip(parent, doc);
    case PaneKind::kFolderPanel:
      return new StandInFolderPanel(parent, doc);
    case PaneKind::kBrowseLayout:
      return new StandInBrowseLayout(parent, doc);
    case PaneKind::kEditLayout: {
      auto* p = new StandInLabelPane(parent, doc, "名片编辑");
      doc.editLayout = p;
      return p;
    }
    case PaneKind::kPageColumn:
      return new StandInLabelPane(parent, doc, "用户登录");
  }
  return nullptr;
}
