// The document's request kinds and the main frame's view-mode switch, below the windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plat/reporter.h"
#include "plat/strtable.h"
#include "shell/document.h"
#include "shell/progress_layout.h"
#include "shell/tool_layout.h"
#include "shell/splitter_layout.h"
#include "shell/view_modes.h"
#include "temp_program_folder.h"

namespace {

using Log = std::vector<std::string>;

// The static initialiser runs once per process, so fixtures and tests can call this as often as
// they like and the table is added a single time. The strings come from the source tree, not from
// a temporary folder.
void LoadStrings() {
  static bool loaded = [] {
    auto table = std::make_shared<plat::StringTable>();
    table->LoadFile(TempProgramFolder::SourceRoot() / "app/res/strings/main.str");
    plat::StringTables::Instance().AddTable("main", table);
    return true;
  }();
  (void)loaded;
}

// Writes down each update together with the kind the document's state holds at that moment. A
// plain "update 6" therefore also proves that the kind was already back to 0 when the views were
// told, while "update 11 during 11" proves that it was still set.
class RecordingView : public IDocView {
 public:
  RecordingView(CQXCARDDoc& doc, Log& log) : doc_(doc), log_(log) {}
  void OnUpdate(int hint) override {
    log_.push_back("update " + std::to_string(hint) +
                   (doc_.GetState().kind ? " during " + std::to_string(doc_.GetState().kind) : ""));
  }

 private:
  CQXCARDDoc& doc_;
  Log& log_;
};

class RecordingStrip : public IButtonStrip {
 public:
  explicit RecordingStrip(Log& log) : log_(log) {}
  void EnableButton(int id, bool enable) override {
    log_.push_back("button " + std::to_string(id) + (enable ? " on" : " off"));
  }

 private:
  Log& log_;
};

// The frame as the document sees it; a view-mode switch can be attached.
class RecordingFrame : public IDocFrame {
 public:
  explicit RecordingFrame(Log& log) : log_(log) {}
  void ShowFrameTitle() override { log_.push_back("doc title"); }
  void ShowEditBars(bool edit) override { log_.push_back(edit ? "edit bars" : "browse bars"); }
  // The line is logged before the call is passed on, so the lines of the attached switch follow
  // their "switch" line in the log.
  void SwitchViewMode(ViewMode mode) override {
    log_.push_back("switch " + std::to_string(mode));
    if (modes) modes->SwitchViewMode(mode);
  }
  // Not owned. Null in a plain DocFixture, where the switch is only logged; ModeFixture points it
  // at its own ViewModeSwitch.
  ViewModeSwitch* modes = nullptr;

 private:
  Log& log_;
};

// Answers the switch's questions from public fields that a test sets beforehand, and logs what the
// switch asks it to show. The two plain queries, CardColumnVisible and QueryMode, leave no line,
// so the expected logs don't depend on how often they are called.
class RecordingHost : public IViewModeHost {
 public:
  explicit RecordingHost(Log& log) : log_(log) {}
  bool CardColumnVisible() override { return cardColumnVisible; }
  void ShowCardColumn() override {
    log_.push_back("card column");
    // Changes the answer of CardColumnVisible, as a real column would. The switch has to ask
    // before it shows the column: the case that starts with the column hidden expects "update 1"
    // after "card column", and asking late would lose that difference.
    cardColumnVisible = true;
  }
  void ShowBrowseLayout(bool browse) override {
    log_.push_back(browse ? "browse layout" : "edit layout");
  }
  void SetFormOnly(bool formOnly) override { log_.push_back(formOnly ? "form only" : "form+image"); }
  bool ConfirmLeaveEdit(ViewMode mode) override {
    log_.push_back("confirm " + std::to_string(mode));
    return confirm;
  }
  int QueryMode() override { return queryMode; }
  void ShowFrameTitle() override { log_.push_back("title"); }

  bool cardColumnVisible = true;
  bool confirm = true;
  int queryMode = 0;

 private:
  Log& log_;
};

CDocRequest Request(int kind, int folderId = 0, std::wstring name = L"", int cardId = 0) {
  CDocRequest r;
  r.kind = kind;
  r.folderId = folderId;
  r.folderName = std::move(name);
  r.card.CardID = cardId;
  return r;
}

// A document with one view, a button strip and a frame, all writing to one log, so the order of
// calls between them can be compared. Members are built in the order declared: log and doc must
// stay ahead of the recorders, which keep references to them.
struct DocFixture {
  DocFixture() : view(doc, log), strip(log), frame(log) {
    LoadStrings();
    doc.AddView(&view);
    doc.Panes().SetButtonStrip(&strip);
    doc.SetFrame(&frame);
    doc.ApplyRequest(Request(kReqChooseFolder, 7, L"客户"));
    doc.ApplyRequest(Request(kReqMakeCurrent, 0, L"", 42));
    // Folder 7 and card 42 are the starting state for the tests; dropping the lines logged on the
    // way there leaves only those of the request under test.
    log.clear();
  }
  Log log;
  CQXCARDDoc doc;
  RecordingView view;
  RecordingStrip strip;
  RecordingFrame frame;
};

TEST(DocumentTest, RequestKindsChangeStateSwitchBarsAndBroadcast) {
  struct Case {
    int kind;
    int reqFolder;
    int reqCard;
    int folder;             // state afterwards
    std::wstring name;
    int card;
    Log log;
  };
  const std::wstring kName = L"客户";
  // Nearly every request carries folder 9 and card 5 against a state of 7 and 42, so the numbers
  // left show which fields a kind takes. Kind 1 ends with 9 and 42, kind 4 with 7 and 5, and kind
  // 10 clears both to 0. Kinds 19 and -4 change nothing yet still refresh the title, whereas kind
  // 0 does not even do that.
  const std::vector<Case> cases = {
      {0, 9, 5, 7, kName, 42, {}},
      {1, 9, 5, 9, kName, 42, {"update 1", "doc title"}},
      {2, 9, 5, 9, L"新名", 42, {"update 2", "doc title"}},
      {3, 9, 5, 7, kName, 42, {"doc title"}},
      {4, 9, 5, 7, kName, 5, {"update 4", "doc title"}},
      {5, 9, 5, 7, kName, 5, {"edit bars", "update 5", "doc title"}},
      {6, 9, 5, 9, kName, 42,
       {"button 8028 on", "button 8027 on", "browse bars", "update 6", "doc title"}},
      {7, 9, 0, 7, kName, 0, {"button 8028 off", "edit bars", "update 7", "doc title"}},
      {8, 9, 5, 9, kName, 42, {"button 8028 on", "browse bars", "update 8", "doc title"}},
      {9, 9, 5, 9, kName, 0, {"update 9", "doc title"}},
      {10, 9, 5, 0, kName, 0, {"update 10", "doc title"}},
      {11, 9, 5, 1, L"未分类", 0, {"switch 0", "update 11 during 11", "doc title"}},
      {12, 9, 5, 0, kName, 0, {"update 12", "doc title"}},
      {15, 9, 5, 0, kName, 0, {"update 15", "doc title"}},
      {17, 9, 5, 0, kName, 0, {"update 17", "doc title"}},
      {18, 9, 5, 0, kName, 0, {"update 18", "doc title"}},
      {19, 9, 5, 7, kName, 42, {"doc title"}},
      {-4, 9, 5, 7, kName, 42, {"doc title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    // A new document for each case, so no case starts from the state its predecessor left.
    DocFixture f;
    // Only kind 2 may take the name from the request. The others send a name that would show up in
    // the state if they took it by mistake.
    CDocRequest r = Request(c.kind, c.reqFolder, c.kind == 2 ? L"新名" : L"ignored", c.reqCard);
    r.text = L"free text";
    f.doc.ApplyRequest(r);
    const CDocRequest s = f.doc.GetState();
    EXPECT_EQ(f.log, c.log);
    EXPECT_EQ(s.folderId, c.folder);
    EXPECT_EQ(s.folderName, c.name);
    EXPECT_EQ(s.card.CardID, c.card);
    // Kind and text belong to the request and not to the lasting state, so both are empty again
    // once ApplyRequest returns.
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.text, L"");
  }
}

TEST(DocumentTest, RemovedViewsAndPanesAreForgotten) {
  DocFixture f;
  // One view fills two panes here, so RemoveView has to clear every slot that points to it and not
  // just the first it finds.
  f.doc.Panes().Set(PaneRole::kFolderPanel, &f.view);
  f.doc.Panes().Set(PaneRole::kCardList, &f.view);
  f.doc.RemoveView(&f.view);
  EXPECT_EQ(f.doc.Panes().Get(PaneRole::kFolderPanel), nullptr);
  EXPECT_EQ(f.doc.Panes().Get(PaneRole::kCardList), nullptr);
  // A strip that goes empties its slot only while it still holds it.
  RecordingStrip other(f.log);
  f.doc.Panes().ForgetButtonStrip(&other);
  EXPECT_EQ(f.doc.Panes().ButtonStrip(), &f.strip);
  f.doc.Panes().ForgetButtonStrip(&f.strip);
  EXPECT_EQ(f.doc.Panes().ButtonStrip(), nullptr);
  f.doc.ApplyRequest(Request(kReqShowFolder, 3));
  // With the view gone there is no update line; the frame is still attached and gets its title
  // call.
  EXPECT_EQ(f.log, (Log{"doc title"}));
  // Without a frame or a button strip the requests still change the state.
  CQXCARDDoc bare;
  bare.ApplyRequest(Request(kReqEditDone, 4));
  EXPECT_EQ(bare.GetState().folderId, 4);
}

// Joins the document and the real switch in both directions: the switch sends requests to the
// document, and the document reaches the switch through the frame. f is declared first because
// modes and host take references into it.
struct ModeFixture {
  ModeFixture() : modes(f.doc, host), host(f.log) { f.frame.modes = &modes; }
  DocFixture f;
  ViewModeSwitch modes;
  RecordingHost host;
};

TEST(ViewModeTest, SwitchesLayoutAndSendsTheRequestOfEachTransition) {
  struct Case {
    const char* name;
    int from;
    bool cardColumnVisible;
    int source;
    int queryMode;
    bool confirm;
    int to;
    int modeAfter;
    Log log;
  };
  // A transition that sends a request ends with two title lines: the document's own, written as
  // ApplyRequest finishes, then the host's from the switch.
  const Log done = {"doc title", "title"};
  auto with = [&](Log head) {
    head.insert(head.end(), done.begin(), done.end());
    return head;
  };
  // Modes are 0 browse, 1 edit, 2 new card and 3 result. On the way to 3, source and queryMode
  // choose the request: source 5 gives update 18, and source 1 gives 10, 9, 12 or 17 for queryMode
  // 0, 1, 2 or 7. An unknown queryMode such as 9 sends no request, but the mode still becomes 3.
  // Cases that leave 2 for another mode are written out in full because "form+image" falls between
  // the two titles.
  const std::vector<Case> cases = {
      {"edit to edit", 1, true, 0, 0, true, 1, 1, {"card column"}},
      {"browse to browse, card column shown", 0, true, 0, 0, true, 0, 0, {"card column"}},
      {"browse to browse, page column shown", 0, false, 0, 0, true, 0, 0,
       with({"card column", "update 1"})},
      {"result to browse", 3, true, 0, 0, true, 0, 0, with({"card column", "update 1"})},
      {"edit to browse", 1, true, 0, 0, true, 0, 0,
       with({"card column", "button 8028 on", "button 8027 on", "browse bars", "update 6"})},
      {"new card to browse", 2, true, 0, 0, true, 0, 0,
       {"card column", "button 8028 on", "browse bars", "update 8", "doc title", "form+image",
        "title"}},
      {"browse to edit", 0, true, 0, 0, true, 1, 1,
       with({"card column", "edit layout", "edit bars", "update 5"})},
      {"result to edit", 3, true, 0, 0, true, 1, 1,
       with({"card column", "edit layout", "edit bars", "update 5"})},
      {"new card to edit", 2, true, 0, 0, true, 1, 1,
       {"card column", "edit bars", "update 5", "doc title", "form+image", "title"}},
      {"new card to result", 2, true, 1, 0, true, 3, 3,
       {"card column", "update 10", "doc title", "form+image", "title"}},
      {"browse to new card", 0, true, 0, 0, true, 2, 2,
       with({"card column", "edit layout", "form only", "button 8028 off", "edit bars",
             "update 7"})},
      {"edit to new card", 1, true, 0, 0, true, 2, 2,
       with({"card column", "button 8028 off", "edit bars", "update 7"})},
      {"new card again, kept", 2, true, 0, 0, false, 2, 2, {"card column", "confirm 2"}},
      {"new card again, left", 2, true, 0, 0, true, 2, 2,
       with({"card column", "confirm 2", "button 8028 off", "edit bars", "update 7"})},
      {"duplicates result", 0, true, 5, 3, true, 3, 3, with({"card column", "update 18"})},
      {"search, full text", 0, true, 1, 0, true, 3, 3, with({"card column", "update 10"})},
      {"search, current folder", 0, true, 1, 1, true, 3, 3, with({"card column", "update 9"})},
      {"search, name", 0, true, 1, 2, true, 3, 3, with({"card column", "update 12"})},
      {"search, home page", 0, true, 1, 7, true, 3, 3, with({"card column", "update 17"})},
      {"search, unknown kind", 0, true, 1, 9, true, 3, 3, {"card column", "title"}},
      {"no search source", 0, true, 0, 4, true, 3, 3, with({"card column", "update 10"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeFixture m;
    // Set directly instead of through SwitchViewMode, so that reaching the starting mode adds
    // nothing to the log.
    m.modes.viewMode = static_cast<ViewMode>(c.from);
    m.modes.querySource = c.source;
    m.host.cardColumnVisible = c.cardColumnVisible;
    m.host.queryMode = c.queryMode;
    m.host.confirm = c.confirm;
    m.modes.SwitchViewMode(static_cast<ViewMode>(c.to));
    EXPECT_EQ(m.f.log, c.log);
    EXPECT_EQ(m.modes.viewMode, c.modeAfter);
  }
}

// Runs one chain of switches on the same document, so each step starts from what the last one
// left. Card 42 survives the move to edit and is cleared to 0 for a new card, while folder 7 stays
// through browsing and a search in the current folder.
TEST(ViewModeTest, EditingCarriesTheCurrentCardAndResultsKeepTheFolder) {
  ModeFixture m;
  m.modes.SwitchViewMode(kModeEdit);
  EXPECT_EQ(m.f.doc.GetState().card.CardID, 42);
  m.modes.SwitchViewMode(kModeNewCard);
  EXPECT_EQ(m.f.doc.GetState().card.CardID, 0);
  m.modes.SwitchViewMode(kModeBrowse);
  EXPECT_EQ(m.f.doc.GetState().folderId, 7);
  m.modes.querySource = kSourceSearch;
  m.host.queryMode = 1;
  m.modes.SwitchViewMode(kModeResult);
  EXPECT_EQ(m.f.doc.GetState().folderId, 7);
}

// Here the document starts the switch, not the user: request 11 calls the frame, the frame calls
// the switch, and only then are the views updated. The switch must not send a request of its own
// inside that call, so the log lacks the "update 6" or "update 8" that leaving edit or new card
// normally brings.
TEST(ViewModeTest, UncategorisedCardsRestoreTheLayoutOnly) {
  struct Case {
    int from;
    Log log;
  };
  // From mode 3 there is no "browse layout" line; only edit and new card are left with the layout
  // changed back.
  const std::vector<Case> cases = {
      {1, {"switch 0", "card column", "browse layout", "title", "update 11 during 11", "doc title"}},
      {2,
       {"switch 0", "card column", "form+image", "browse layout", "title", "update 11 during 11",
        "doc title"}},
      {3, {"switch 0", "card column", "title", "update 11 during 11", "doc title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ModeFixture m;
    m.modes.viewMode = static_cast<ViewMode>(c.from);
    m.f.doc.ApplyRequest(Request(kReqUncategorised));
    EXPECT_EQ(m.f.log, c.log);
    EXPECT_EQ(m.modes.viewMode, kModeBrowse);
    EXPECT_EQ(m.f.doc.GetState().folderId, 1);
    EXPECT_EQ(m.f.doc.GetState().folderName, L"未分类");
  }
}

// A form whose three answers are set by the test. It counts commits, so a case can tell a refused
// save, which is one commit with a false result, from no attempt to save at all.
class FakeForm : public IEditForm {
 public:
  bool GetEditedCard(CCardRecord& card) override {
    card.CardID = 42;
    return hasCard;
  }
  bool IsCardModified() override { return modified; }
  bool CommitCard() override {
    ++commits;
    return commitResult;
  }
  bool hasCard = true;
  bool modified = true;
  bool commitResult = true;
  int commits = 0;
};

TEST(ConfirmLeaveEditTest, AnswersByFormStateAndTheUsersChoice) {
  LoadStrings();
  struct Case {
    const char* name;
    bool hasCard, modified, commitResult;
    int answer;  // queued answer, 0 for none
    bool result;
    int commits;
    std::wstring message;
  };
  const std::wstring ask = L"是否保存该名片?";
  // The question appears only when there is a card and it was modified. Yes then returns what
  // CommitCard returns, No leaves without a commit, and Cancel stays. Without a card, the modified
  // flag alone decides: true lets the user leave silently, false shows the message about empty
  // content and refuses.
  const Case cases[] = {
      {"changed, save", true, true, true, plat::kAnswerYes, true, 1, ask},
      {"changed, save fails", true, true, false, plat::kAnswerYes, false, 1, ask},
      {"changed, drop", true, true, true, plat::kAnswerNo, true, 0, ask},
      {"changed, stay", true, true, true, plat::kAnswerCancel, false, 0, ask},
      {"unchanged", true, false, true, 0, true, 0, L""},
      {"empty form, card counts as changed", false, true, true, 0, true, 0, L""},
      {"empty form", false, false, true, 0, false, 0, L"名片内容不允许为空!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reporter for each case, so the message count below covers that case alone.
    auto reporter = std::make_shared<plat::RecordingReporter>();
    plat::ScopedReporter scoped(reporter);
    if (c.answer) reporter->QueueAnswer(c.answer);
    FakeForm form;
    form.hasCard = c.hasCard;
    form.modified = c.modified;
    form.commitResult = c.commitResult;
    EXPECT_EQ(ConfirmLeaveEditForm(&form), c.result);
    EXPECT_EQ(form.commits, c.commits);
    const auto messages = reporter->Messages();
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      // An assertion that ends the test at once, because messages[0] must not be read from an
      // empty list.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.message);
      EXPECT_EQ(messages[0].caption, L"提示");
      // Only the icon bits are compared, so the same check serves the question and the plain
      // message whatever other flags they carry.
      EXPECT_EQ(messages[0].flags & plat::kIconMask, unsigned(plat::kIconInformation));
    }
  }
  // With no form open there is nothing to lose, so leaving is allowed.
  EXPECT_TRUE(ConfirmLeaveEditForm(nullptr));
}

TEST(SplitterLayoutTest, FitsColumnsByTheSplitterRule) {
  struct Case {
    const char* name;
    std::vector<SplitInfo> infos;
    int size;
    std::vector<int> widths;
  };
  // Each pair is the wanted width and the minimum, and the gap is 5. In the first case 140 + 5 + 0
  // + 5 leaves 872 of 1022 for the last column. When an earlier column reaches the end it stops 3
  // short: 1022 - 140 - 5 is 877, which gives 874. With size 150, column one takes 100 and 45
  // remain, below the minimum of 60, so the 45 and the gap go back to it: 150, less 3, is 147.
  const std::vector<Case> cases = {
      {"folder column, page column takes the rest", {{140, 10}, {0, 0}, {0, 0}}, 1022,
       {140, 0, 872}},
      {"card column shown", {{140, 10}, {100000, 10}, {0, 0}}, 1022, {140, 874, 0}},
      {"folder column hidden while editing", {{0, 0}, {100000, 10}, {0, 0}}, 1022, {0, 1014, 0}},
      {"later column below its minimum gives the rest back", {{100, 0}, {50, 60}, {0, 0}}, 150,
       {147, 0, 0}},
      {"ideal below minimum stays hidden", {{5, 10}, {0, 0}}, 100, {0, 95}},
      {"negative size", {{10, 0}, {0, 0}}, -5, {0, 0}},
      {"single column", {{0, 0}}, 300, {300}},
      {"no room for the gap", {{100, 0}, {0, 0}}, 103, {100, 0}},
      {"first column cut to the size", {{500, 0}, {0, 0}}, 200, {197, 0}},
      {"tiny window", {{140, 10}, {0, 0}, {0, 0}}, 4, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitSplitSizes(c.infos, c.size, 5), c.widths);
  }
}

// Below the threshold the result is 500 times the first argument, as 99 gives 49500; from the
// threshold on it is a flat 100000. With a threshold of 200 the two rules meet, since 200 x 500 is
// 100000, but with 100 the width jumps.
TEST(SplitterLayoutTest, WideColumnWidthBelowAndAtTheThreshold) {
  EXPECT_EQ(WideColumnWidth(99, 100), 49500);
  EXPECT_EQ(WideColumnWidth(100, 100), 100000);
  EXPECT_EQ(WideColumnWidth(199, 200), 99500);
  EXPECT_EQ(WideColumnWidth(200, 200), 100000);
  EXPECT_EQ(WideColumnWidth(0, 200), 0);
}

TEST(ProgressLayoutTest, TheBarTakesItsShareAfterTheLabel) {
  struct Case {
    const char* name;
    PaneRect pane;
    int labelWidth;
    bool hasLabel;
    int size;
    PaneRect bar;
  };
  // In the third case the label ends at 100 + 80 + 12 = 192, past the pane's right edge of 150, so
  // the bar gets zero width there instead of a negative one. In the last case a tenth of 9 is 0 in
  // whole pixels, hence no free rows.
  const std::vector<Case> cases = {
      // 95 % of the pane from its left edge, a tenth of the height free above and below.
      {"size 95, no label", {100, 2, 300, 22}, 0, false, 95, {100, 4, 290, 20}},
      // After the label (50) and four blanks (4 x 3): 40 % of what remains (138), the 60 %
      // taken off the right edge cut to whole pixels.
      {"size 40, a label", {100, 2, 300, 22}, 50, true, 40, {162, 4, 218, 20}},
      {"a label wider than the pane", {100, 2, 150, 22}, 80, true, 40, {192, 4, 192, 20}},
      {"a short pane keeps its height", {0, 0, 100, 9}, 0, false, 100, {0, 0, 100, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceProgressBar(c.pane, c.labelWidth, 3, c.hasLabel, c.size), c.bar);
  }
}

TEST(ToolLayoutTest, ButtonsShareTheWidestWidthAndGapsKeepTheirs) {
  using K = ToolKind;
  struct Case {
    const char* name;
    std::vector<ToolMeasure> tools;
    int buttonWidth;
    std::vector<PaneRect> rects;
    int width;
  };
  // The bar has a margin of 2 on every side, so an empty one is 4 wide. A drop-down adds 14 to its
  // measure: 80 becomes 94, which beats the plain 85 and sets both buttons. A gap keeps its own
  // width, never counts for the shared one, and is 0 wide when negative.
  const std::vector<Case> cases = {
      {"widest plain button wins", {{K::kButton, 60}, {K::kButton, 90}, {K::kButton, 40}}, 90,
       {{2, 2, 92, 37}, {92, 2, 182, 37}, {182, 2, 272, 37}}, 274},
      // The drop-down's arrow counts in its measure, and the others grow to it.
      {"drop-down arrow widens all", {{K::kDropDown, 80}, {K::kGap, 300}, {K::kButton, 85}}, 94,
       {{2, 2, 96, 37}, {96, 2, 396, 37}, {396, 2, 490, 37}}, 492},
      {"gaps alone", {{K::kGap, 10}, {K::kGap, -4}}, 0, {{2, 2, 12, 37}, {12, 2, 12, 37}}, 14},
      {"empty bar", {}, 0, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolBarLayout layout = LayoutToolBar(c.tools);
    EXPECT_EQ(layout.buttonWidth, c.buttonWidth);
    EXPECT_EQ(layout.rects, c.rects);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, 39);
  }
}

TEST(ToolLayoutTest, DropArrowAndSearchBoxPlacement) {
  // The arrow is the last 14 pixels of the button, 82 to 95, as the right edge 96 lies outside.
  // The search box starts 5 to the right of that edge, at 101; when its own space ends earlier, at
  // 99, the right side is raised to 101 and the box is empty, not inverted.
  const PaneRect kind{2, 2, 96, 37};
  EXPECT_FALSE(OnDropArrow(kind, 81));
  EXPECT_TRUE(OnDropArrow(kind, 82));
  EXPECT_TRUE(OnDropArrow(kind, 95));
  EXPECT_FALSE(OnDropArrow(kind, 96));
  EXPECT_FALSE(OnDropArrow({2, 2, 10, 37}, 1));  // narrower than the arrow: nothing left of it
  EXPECT_EQ(PlaceSearchEditRect(kind, {96, 2, 396, 37}), (PaneRect{101, 4, 396, 32}));
  EXPECT_EQ(PlaceSearchEditRect(kind, {96, 2, 99, 37}), (PaneRect{101, 4, 101, 32}));
}

}  // namespace
