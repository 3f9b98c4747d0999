// The capture dialog below its windows: option and state files, the capture flow with a
// scripted front end, the panel geometry and the tab rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "capcore/capture_flow.h"
#include "capcore/option_files.h"
#include "capcore/panel_rules.h"
#include "imagecodec/codec.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace capture;

// Binary mode keeps the \r\n pairs that the tests compare. A missing file reads as an empty
// string.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so one case's content can't leak into the next.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Runs each test in a fresh current directory.
class InFolder : public ::testing::Test {
 protected:
  // The code under test uses bare file names, so the current directory decides where its files
  // land.
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(folder_.Path());
  }
  // Leaves the folder before the folder_ member is destroyed.
  void TearDown() override { fs::current_path(old_); }
  TempProgramFolder folder_;
  fs::path old_;
};

// ---- files ----

using OptionFiles = InFolder;

// Compares whole files, so a change in line ends, element order or declaration shows up, not only
// a change in values.
TEST_F(OptionFiles, StateFilesHaveTheirExactBytes) {
  CaptureState state;
  state.light = 1;
  state.mode = 2;
  state.curIndex = 1;
  state.onlyCap = 0;
  ASSERT_TRUE(WriteStateFiles(L"result.xml", L"capture.xml", state));
  EXPECT_EQ(Read("result.xml"),
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?><result>\r\n<light>1</light>\r\n"
            "<mode>2</mode>\r\n</result>\r\n");
  EXPECT_EQ(Read("capture.xml"),
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?><result>\r\n<light>1</light>\r\n"
            "<mode>2</mode>\r\n<CurIndex>1</CurIndex>\r\n<OnlyCap>0</OnlyCap>\r\n</result>\r\n");

  // The defaults are enough here: mode is 1 and light is unset.
  CaptureState skipped;  // the file of a capture whose back was skipped: no light
  ASSERT_TRUE(WriteResultXml(L"result.xml", skipped));
  EXPECT_EQ(Read("result.xml"),
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?><result>\r\n<mode>1</mode>\r\n</result>\r\n");

  ASSERT_TRUE(WriteOcrSelection(L"ocrsel.xml", {3, 1}));
  EXPECT_EQ(Read("ocrsel.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?> <language>\r\n<sel1>3</sel1>\r\n"
            "<sel2>1</sel2>\r\n</language>\r\n");
  // Reads back what was just written, which ties the writer's element names to those of the
  // reader.
  const OcrSelection back = ReadOcrSelection(L"ocrsel.xml");
  EXPECT_EQ(back.front, 3);
  EXPECT_EQ(back.back, 1);
  EXPECT_EQ(ReadOcrSelection(L"missing.xml").front, 0);

  // capture.xml still holds the first state, because WriteResultXml above replaced only
  // result.xml.
  const auto loaded = ReadCaptureState(L"capture.xml");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->light.value_or(L"?"), L"1");
  EXPECT_EQ(loaded->curIndex.value_or(L"?"), L"1");
}

// In the second and third case a later element is present but must have no effect, as the element
// before it is missing.
TEST_F(OptionFiles, LedRulesStopReadingAtTheFirstMissingElement) {
  struct Case {
    const char* xml;
    bool hideLight, hideFrequency;
    int lens;
  } cases[] = {
      {"<led><hide>1</hide><frequency>0</frequency><lens>2</lens></led>", true, true, 2},
      {"<led><frequency>0</frequency><lens>2</lens></led>", false, false, 0},  // no hide: nothing
      {"<led><hide>0</hide><lens>2</lens></led>", false, false, 0},           // no frequency: no lens
      {"<led><hide>0</hide><frequency>1</frequency><lens>1</lens></led>", false, false, 1},
  };
  for (const Case& c : cases) {
    Write("led.xml", c.xml);
    const LedOptions led = ReadLedOptions(L"led.xml");
    // Holds for the file without `hide` as well: loaded tells only that the file could be read.
    EXPECT_TRUE(led.loaded);
    EXPECT_EQ(led.hideLight, c.hideLight) << c.xml;
    EXPECT_EQ(led.hideFrequency, c.hideFrequency) << c.xml;
    EXPECT_EQ(led.lens, c.lens) << c.xml;
  }
  // Without a file, loaded is the one member that differs from a led.xml with nothing switched.
  EXPECT_FALSE(ReadLedOptions(L"nothing.xml").loaded);
}

TEST_F(OptionFiles, ExclusiveModeIsOffOnlyUnderAnExistingRoot) {
  struct Case {
    const char* xml;  // null: no file
    bool exclusive;
  } cases[] = {
      {nullptr, true},
      {"<other/>", true},
      {"<result><ExclusiveDevice>1</ExclusiveDevice></result>", true},
      {"<result><ExclusiveDevice>0</ExclusiveDevice></result>", false},
      {"<result><lWidth>1280</lWidth></result>", false},
  };
  for (const Case& c : cases) {
    // Without this the null case would read the file of an earlier case.
    fs::remove("DisplayMode.xml");
    if (c.xml) Write("DisplayMode.xml", c.xml);
    EXPECT_EQ(ReadExclusiveDevice(L"DisplayMode.xml"), c.exclusive) << (c.xml ? c.xml : "no file");
  }
}

// The list `name1` with code 9 is a decoy: `language` is 2, so only the entries of `name2` may
// appear.
TEST_F(OptionFiles, LanguageListsCarryTheirCodesAndTheShippedFileReads) {
  Write("ocrlanguage.xml",
        "<language><language>2</language><name1><name code=\"9\">x</name></name1>"
        "<name2><name>自动</name><name code=\"1\">English</name><name code=\"bad\">y</name></name2></language>");
  const auto list = ReadOcrLanguages(L"ocrlanguage.xml");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].text, L"自动");
  // The entry has no `code` at all, while the third one has a code that is not a number; both must
  // give 0.
  EXPECT_EQ((*list)[0].code, 0);
  EXPECT_EQ((*list)[1].code, 1);
  EXPECT_EQ((*list)[2].code, 0);
  // Here the optional itself is empty, unlike a file that loads but has no list.
  EXPECT_FALSE(ReadOcrLanguages(L"missing.xml"));

  // The shipped list is checked loosely, by size and a few codes, so entries may be added without
  // breaking the test.
  const auto shipped = ReadOcrLanguages((TempProgramFolder::SourceRoot() / "data/ocrlanguage.xml").wstring());
  ASSERT_TRUE(shipped);
  ASSERT_GE(shipped->size(), 4u);
  EXPECT_EQ((*shipped)[0].code, 0);  // automatic first
  std::vector<int> codes;
  for (const OcrLanguage& l : *shipped) codes.push_back(l.code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), 1), codes.end());  // English
  EXPECT_NE(std::find(codes.begin(), codes.end(), 2), codes.end());  // simplified Chinese

  // Both sections have a `capture` entry, so the right answer proves that the active section `eng`
  // was used.
  Write("language.xml",
        "<language><language>eng</language><chinese><capture>zh.str</capture></chinese>"
        "<eng><main>m</main><capture>Snapdesk_en.str</capture></eng></language>");
  EXPECT_EQ(ReadLanguageModule(L"language.xml", L"capture"), L"Snapdesk_en.str");
  // A module without an entry gives an empty name.
  EXPECT_EQ(ReadLanguageModule(L"language.xml", L"backup"), L"");
}

// A 24-bit still of w x h as the graph writes it.
std::string StillBmp(int w, int h, uint32_t sizeImage, uint32_t offBits = 54, uint16_t bits = 24,
                     size_t pixelBytes = SIZE_MAX) {
  // Starts from a valid header and then overrides single fields, so that each bad file differs
  // from a good one in just the point under test.
  camera::BitmapInfoHeader header = camera::Bgr24Header(w, h);
  header.bitCount = bits;
  header.sizeImage = sizeImage;
  std::string file(14, '\0');
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t total = 54 + sizeImage;
  std::memcpy(&file[2], &total, 4);
  std::memcpy(&file[10], &offBits, 4);
  file.append(reinterpret_cast<const char*>(&header), sizeof header);
  // SIZE_MAX stands for as many pixel bytes as sizeImage claims. Any other count lets the file
  // disagree with its header.
  file.append(pixelBytes == SIZE_MAX ? sizeImage : pixelBytes, '\x40');
  return file;
}

// Each bad file fails a different check of ReadStillBmp: the pixel read, the image byte count, the
// pixel offset, the bit count and the read of the file header.
TEST_F(OptionFiles, TheFrontStillIsReloadedOnlyWhenItsHeaderMatchesTheFile) {
  // The row size times 6 rows, the only byte count the reader accepts for a 10 x 6 still.
  const uint32_t good = camera::RowBytes(10) * 6;
  struct Case {
    std::string bytes;
    bool ok;
    const char* what;
  } cases[] = {
      {StillBmp(10, 6, good), true, "a still"},
      {StillBmp(10, 6, good, 54, 24, good - 1), false, "pixels cut short"},
      {StillBmp(10, 6, good * 4, 54, 24, good), false, "byte count larger than the picture"},
      {StillBmp(10, 6, good, 1078), false, "pixels elsewhere"},
      {StillBmp(10, 6, good, 54, 8), false, "8-bit"},
      {std::string("BM\0\0", 4), false, "header cut short"},
  };
  for (const Case& c : cases) {
    Write("cardjpg1.bmp", c.bytes);
    // A new still for each case, so the size checks can't pass on values from an earlier one.
    Still still;
    EXPECT_EQ(ReadStillBmp(L"cardjpg1.bmp", still), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(still.width, 10);
      EXPECT_EQ(still.pixels.size(), good);
    }
  }
}

TEST_F(OptionFiles, JpegCopyOfAStill) {
  Write("cardjpg1.bmp", StillBmp(16, 8, camera::RowBytes(16) * 8));
  // Leftover text in place of the copy: the decode below can only work if it was replaced.
  Write("cardjpg1.jpg", "stale");
  ASSERT_TRUE(ConvertBmpToJpeg(L"cardjpg1.bmp", L"cardjpg1.jpg"));
  imagecodec::Raster jpeg;
  ASSERT_TRUE(imagecodec::DecodeFile("cardjpg1.jpg", jpeg));
  EXPECT_EQ(jpeg.width, 16);
  // An unreadable still leaves no copy, not even the old one.
  Write("cardjpg1.bmp", "broken");
  EXPECT_FALSE(ConvertBmpToJpeg(L"cardjpg1.bmp", L"cardjpg1.jpg"));
  EXPECT_FALSE(fs::exists("cardjpg1.jpg"));
}

// ---- flow ----

class FakeCamera : public IStillSource {
 public:
  // Without a frame the still is left untouched, which is how the flow sees a camera that is not
  // ready.
  bool Grab(Still& still) override {
    if (!hasFrame) return false;
    still.header = camera::Bgr24Header(32, 20);
    still.width = 32;
    still.height = 20;
    still.pixels.assign(still.header.sizeImage, 0x80);
    return true;
  }
  // Writes a real BMP, because the flow later converts it to JPEG and reloads it. The pixel values
  // differ from those of the grabbed still; only the sizes agree.
  bool SaveStill(const Still& still, int side) override {
    if (!canWrite) return false;
    const fs::path name = side == 0 ? "cardjpg1.bmp" : "cardjpg2.bmp";
    Write(name, StillBmp(still.width, still.height, still.header.sizeImage));
    return true;
  }
  // Counted because the flow plays the shutter even when no frame was grabbed.
  void PlayShutter() override { ++shutters; }
  bool hasFrame = true;
  bool canWrite = true;
  int shutters = 0;
};

// Answers from a script: the result of each call in turn, and writes the result file when
// the answer is non-zero.
class ScriptedRecognizer : public IRecognizer {
 public:
  int Recg(const std::wstring& image, const std::wstring& result, int language, int portrait) override {
    return Answer(L"Recg", image, result, language, portrait);
  }
  int RecgOnlyCapture(const std::wstring& image, const std::wstring& result, int language,
                      int portrait) override {
    return Answer(L"Only", image, result, language, portrait);
  }
  // Logs every call as one line of kind, image, result, language and portrait, so a test can
  // compare all arguments at once.
  int Answer(const std::wstring& kind, const std::wstring& image, const std::wstring& result, int language,
             int portrait) {
    calls.push_back(kind + L" " + image + L" " + result + L" " + std::to_wstring(language) + L" " +
                    std::to_wstring(portrait));
    // With an empty script each call succeeds, so tests that don't care about failures need no
    // answers.
    const int answer = answers.empty() ? 1 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    // The file appears only on success, so a missing result2.xml shows that the back was not
    // recognised.
    if (answer) Write(fs::path(result), "<rgat language=\"1\"></rgat>");
    return answer;
  }
  std::vector<int> answers;
  std::vector<std::wstring> calls;
};

class FlowTest : public InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    MakeFlow();
  }
  // A new dialog's flow, as after a new start.
  void MakeFlow() {
    CCaptureFlow::Hooks hooks;
    hooks.notifyHost = [this](bool sent) {
      // The hook's flag is true for a capture whose back was skipped and false for the others.
      notices.push_back(sent ? "sent" : "posted");
      // Copied at the moment of the notice, because after a skipped back the flow rewrites
      // result.xml straight afterwards.
      resultAtNotice = Read("result.xml");
    };
    // The worker's steps are handled at once, as the dialog's thread would.
    hooks.startWorker = [this](const RecognitionJob& job) {
      // Recorded before the run, so an empty list proves that no recognition was started.
      jobs.push_back(job);
      // Run is called directly, without a thread, so the whole job including OnRecogStepDone is
      // over when Capture or SkipBack returns.
      CRecognitionWorker::Run(recognizer, job, [this](int success, int step) {
        steps.push_back({success, step});
        flow->OnRecogStepDone(success, step);
        // Saying true lets a two-sided job go on to the back.
        return true;
      });
    };
    hooks.enableLed = [this](int on) { leds.push_back(on); };
    // The hooks capture the fixture and not the flow, so they work with the new flow after each
    // replacement.
    flow = std::make_unique<CCaptureFlow>(camera, hooks);
    flow->Start();
  }
  // The flow is built on this camera. Declared before it, the camera is destroyed after it.
  FakeCamera camera;
  ScriptedRecognizer recognizer;
  std::unique_ptr<CCaptureFlow> flow;
  std::vector<std::string> notices;
  std::string resultAtNotice;
  std::vector<RecognitionJob> jobs;
  std::vector<std::pair<int, int>> steps;
  std::vector<int> leds;
};

// Each row runs a whole capture with scripted answers and compares what is left afterwards: steps
// delivered, notices, messages, next side, files and controls.
TEST_F(FlowTest, EachStepSucceedsOrFails) {
  struct Case {
    const char* name;
    std::function<void(CCaptureFlow&)> run;  // after Start
    std::vector<int> answers;
    // Pairs of success and step code in order of delivery. A failed front in a two-sided job gives
    // one pair, since the back is never tried.
    std::vector<std::pair<int, int>> steps;
    std::vector<std::string> notices;
    std::vector<unsigned> messages;
    int nextSide;
    std::vector<const char*> files;    // present afterwards
    std::vector<const char*> absent;   // gone afterwards
    bool sideControls;                 // 1006, 1007, 32795 enabled afterwards
  };
  auto oneSide = [](CCaptureFlow& f) { f.Capture(); };
  // The first capture only stores the front; the second takes the back and starts the job for
  // both.
  auto twoSides = [](CCaptureFlow& f) {
    f.TwoSides();
    f.Capture();
    f.Capture();
  };
  // The back is never captured, so the job has just the front to recognise.
  auto skipped = [](CCaptureFlow& f) {
    f.TwoSides();
    f.Capture();
    f.SkipBack();
  };
  const Case cases[] = {
      {"one side", oneSide, {1}, {{1, 1225}}, {"posted"}, {}, 0,
       {"cardjpg1.bmp", "cardjpg1.jpg", "result1.xml"}, {"cardjpg2.bmp", "cardjpg2.jpg", "result2.xml"}, false},
      {"one side fails", oneSide, {0}, {{0, 1225}}, {}, {kTextFrontFailed}, 0, {"cardjpg1.bmp"},
       {"cardjpg1.jpg"}, false},
      {"two sides", twoSides, {1, 1}, {{1, 1227}, {1, 1228}}, {"posted"}, {}, 0,
       {"cardjpg1.jpg", "cardjpg2.jpg", "result1.xml", "result2.xml"}, {}, false},
      {"front fails: the back is not tried", twoSides, {0}, {{0, 1227}}, {}, {kTextFrontFailed}, 0, {},
       {"cardjpg1.jpg", "result2.xml"}, false},
      {"back fails: the back is next again", twoSides, {1, 0}, {{1, 1227}, {0, 1228}}, {}, {kTextBackFailed}, 1,
       {"result1.xml"}, {"cardjpg1.jpg", "cardjpg2.jpg"}, true},
      {"back skipped", skipped, {1}, {{1, 1229}}, {"sent"}, {}, 0, {"cardjpg1.jpg"}, {}, false},
      {"back skipped, front fails", skipped, {0}, {{0, 1229}}, {}, {kTextFrontFailed}, 0, {}, {"cardjpg1.jpg"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"cardjpg1.bmp", "cardjpg2.bmp", "cardjpg1.jpg", "cardjpg2.jpg", "result1.xml",
                          "result2.xml", "result.xml", "capture.xml"})
      fs::remove(f);
    // Stand for the files of an earlier two-sided capture. A one-sided success has to remove them.
    Write("cardjpg2.jpg", "left over");
    Write("result2.xml", "left over");
    MakeFlow();
    // The recognizer outlives the flow, so its script is set afresh for each row.
    recognizer.answers = c.answers;
    c.run(*flow);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(flow->Ui().messages, c.messages);
    EXPECT_EQ(flow->NextSide(), c.nextSide);
    // Whatever the outcome, the progress display must be gone and the capture button usable again.
    EXPECT_FALSE(flow->Ui().progress);
    EXPECT_TRUE(flow->Ui().Enabled(kCtlCapture));
    EXPECT_TRUE(flow->Ui().Enabled(kCtlPortrait));
    EXPECT_EQ(flow->Ui().Enabled(kCtlSkipBack), c.sideControls);
    EXPECT_EQ(flow->Ui().Enabled(kCtlRetake), c.sideControls);
    for (const char* f : c.files) EXPECT_TRUE(fs::exists(f)) << f;
    // Only these two rows demand that the files are gone. Elsewhere a file that still holds its
    // old text passes, because a failed or skipped step doesn't touch the back's files; only a
    // newly written one is an error.
    if (c.name == std::string("one side") || c.name == std::string("two sides"))
      for (const char* f : c.absent) EXPECT_FALSE(fs::exists(f)) << f;
    else
      for (const char* f : c.absent) EXPECT_FALSE(fs::exists(f) && Read(f) != "left over") << f;
    // These lists belong to the fixture and would carry over into the next row, while the messages
    // start empty with each new flow.
    steps.clear();
    notices.clear();
  }
}

TEST_F(FlowTest, ResultXmlTellsTheSidesAtTheNotice) {
  flow->TwoSides();
  flow->Capture();
  flow->SkipBack();
  // Skipped back: the host reads "1"; afterwards the controls say two sides again.
  EXPECT_NE(resultAtNotice.find("<mode>1</mode>"), std::string::npos);
  // The light is left unset in the state written for a skipped back, although SaveState always
  // writes it.
  EXPECT_EQ(resultAtNotice.find("<light>"), std::string::npos);
  // Read from disk after the step, when SaveState has already replaced the file the host was
  // shown.
  EXPECT_NE(Read("result.xml").find("<mode>2</mode>"), std::string::npos);
  EXPECT_NE(Read("capture.xml").find("<CurIndex>0</CurIndex>"), std::string::npos);
  // The mode is still two-sided after the skip, so these two captures make a complete pair.
  flow->Capture();
  flow->Capture();
  EXPECT_NE(resultAtNotice.find("<mode>2</mode>"), std::string::npos);
  flow->OneSide();
  flow->Capture();
  EXPECT_NE(resultAtNotice.find("<mode>1</mode>"), std::string::npos);
}

// Follows each setting into the recognizer's arguments, with different languages and capture-only
// flags for the two sides.
TEST_F(FlowTest, CaptureOnlyLanguagesAndPortraitGoToTheFrontEnd) {
  flow->SetLanguages(1, 4);
  flow->TwoSides();
  flow->Capture();                // front, capture-only off
  // Mark and flag are separate: ToggleCaptureOnly flips only the flag, so the test sets the mark
  // itself.
  flow->Ui().checked[kCtlCaptureOnly] = true;
  flow->ToggleCaptureOnly();      // before the back
  // Set after the front was taken, yet both calls below show portrait 1, because it is read once
  // when the job starts.
  flow->Ui().checked[kCtlPortrait] = true;
  flow->Capture();
  ASSERT_EQ(recognizer.calls.size(), 2u);
  EXPECT_EQ(recognizer.calls[0], L"Recg cardjpg1.bmp result1.xml 1 1");
  EXPECT_EQ(recognizer.calls[1], L"Only cardjpg2.bmp result2.xml 4 1");
  // Taking the back clears both the mark and the flag, so the next capture starts without them.
  EXPECT_FALSE(flow->Ui().Checked(kCtlCaptureOnly));
  EXPECT_FALSE(flow->CaptureOnlyFlag());
}

TEST_F(FlowTest, NoFrameOrNoStillFile) {
  camera.hasFrame = false;
  flow->Capture();
  EXPECT_EQ(flow->Ui().messages, std::vector<unsigned>{kTextNotReady});
  EXPECT_EQ(camera.shutters, 1);  // the shutter sounds without a frame too
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(fs::exists("cardjpg1.bmp"));

  // A still that can't be written fails its step without recognition and without a notice.
  camera.hasFrame = true;
  camera.canWrite = false;
  // Messages pile up in the flow, so the one from the missing frame has to go before the next
  // check.
  flow->Ui().messages.clear();
  flow->Capture();
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(flow->Ui().messages, std::vector<unsigned>{kTextFrontFailed});
  EXPECT_TRUE(flow->Ui().Enabled(kCtlCapture));
  EXPECT_EQ(camera.shutters, 2);

  camera.canWrite = true;
  flow->TwoSides();
  flow->Capture();
  // Only the back fails to save: the front is already on disk and must stay usable.
  camera.canWrite = false;
  flow->Capture();
  // Still empty after the front was saved too, since a two-sided job starts only once the back is
  // saved.
  EXPECT_TRUE(jobs.empty());
  // The failed save is handled like a failed back: the front is kept and the back is next again.
  EXPECT_EQ(flow->NextSide(), 1);
  EXPECT_EQ(flow->Ui().messages.back(), kTextBackFailed);
}

// Checks that the three ways back, Retake and both mode switches, leave panel, hint and controls
// in step with the next side.
TEST_F(FlowTest, RetakeAndModeSwitchesResetTheSides) {
  flow->TwoSides();
  EXPECT_TRUE(flow->Ui().Enabled(kCtlBackLanguage));
  flow->Capture();
  EXPECT_EQ(flow->NextSide(), 1);
  EXPECT_FALSE(flow->Ui().frontPanelShown);
  EXPECT_EQ(flow->Ui().previewPanel, 1);
  EXPECT_EQ(flow->Ui().hint, kTextPlaceBack);
  EXPECT_TRUE(flow->Ui().Enabled(kCtlRetake));
  flow->Retake();
  EXPECT_EQ(flow->NextSide(), 0);
  EXPECT_TRUE(flow->Ui().frontPanelShown);
  EXPECT_FALSE(flow->Ui().frontStill);
  EXPECT_FALSE(flow->Ui().Enabled(kCtlRetake));
  // The back language goes off again with the mode, although Retake left it alone.
  flow->OneSide();
  EXPECT_FALSE(flow->Ui().Enabled(kCtlBackLanguage));
}

TEST_F(FlowTest, StateIsRestoredFromCaptureXml) {
  flow->TwoSides();
  flow->Capture();  // front taken, back next
  flow->Ui().checked[kCtlLight] = true;
  // Needed as an explicit save: Capture stores the state before it takes the front, so capture.xml
  // would still have CurIndex 0.
  ASSERT_TRUE(flow->SaveState());

  // A new dialog expects the back and shows the front still again.
  MakeFlow();
  flow->LoadState();
  // The single entry comes from LoadState; Start doesn't touch the light.
  EXPECT_EQ(leds, std::vector<int>{1});
  EXPECT_FALSE(flow->SingleSide());
  EXPECT_EQ(flow->NextSide(), 1);
  EXPECT_TRUE(flow->Ui().frontStill);
  // The width comes from the reloaded BMP, as the new flow has not grabbed anything.
  EXPECT_EQ(flow->Ui().front.width, 32);
  EXPECT_EQ(flow->Ui().hint, kTextPlaceBack);

  // An exclusive dialog, or a front still that is gone or broken, starts with the front.
  struct Case {
    bool exclusive;
    const char* still;  // null: removed
  } cases[] = {{true, "keep"}, {false, nullptr}, {false, "BM broken"}};
  // Kept before the loop, since the second case removes the file.
  const std::string good = Read("cardjpg1.bmp");
  for (const Case& c : cases) {
    if (!c.still)
      fs::remove("cardjpg1.bmp");
    else
      Write("cardjpg1.bmp", std::string(c.still) == "keep" ? good : c.still);
    // Start writes no state, so the same capture.xml serves every case.
    MakeFlow();
    flow->SetExclusive(c.exclusive);
    flow->LoadState();
    // The mode is restored even where the waiting front is not.
    EXPECT_FALSE(flow->SingleSide());
    EXPECT_EQ(flow->NextSide(), 0) << c.exclusive;
  }
}

TEST(Worker, RunsOnItsOwnThreadAndStopsWhenNobodyListens) {
  ScriptedRecognizer recognizer;
  recognizer.answers = {1, 1};
  CRecognitionWorker worker;
  std::vector<int> seen;
  RecognitionJob job;
  job.step = kStepTwoSides;
  const std::thread::id self = std::this_thread::get_id();
  bool otherThread = false;
  worker.Start(recognizer, job, [&](int, int step) {
    otherThread = std::this_thread::get_id() != self;
    seen.push_back(step);
    // Stops the job after the front, so the second scripted answer stays unused.
    return false;  // the dialog is closing
  });
  // Must come before the checks: the callback writes plain variables from the other thread, and
  // joining makes them safe to read.
  worker.Join();
  EXPECT_TRUE(otherThread);
  EXPECT_EQ(seen, std::vector<int>{kStepFront});
  EXPECT_EQ(recognizer.calls.size(), 1u);
}

// ---- geometry and tabs ----

TEST(LanguageMenu, OffersFiveItemsWithTheRememberedOneChecked) {
  // Returns the command of the checked item, or -1 if none is, and checks the order of the items
  // on the way.
  auto checkedOf = [](int remembered) {
    std::vector<int> commands;
    int checked = -1;
    for (const LanguageMenuItem& item : LanguageMenuItems(remembered)) {
      commands.push_back(item.command);
      if (item.checked) checked = item.command;
    }
    EXPECT_EQ(commands, (std::vector<int>{32783, 0, 32777, 32792, 32789}));
    return checked;
  };
  // 32778 and 32801 are not on offer, so they fall back to 32783 just as 0 does.
  const std::pair<int, int> cases[] = {{0, 32783}, {32792, 32792}, {32789, 32789}, {32778, 32783}, {32801, 32783}};
  for (const auto& [remembered, checked] : cases) EXPECT_EQ(checkedOf(remembered), checked) << remembered;
  EXPECT_EQ(LanguageButtonText(L"英文"), L"英文 ▼");
}

TEST(PanelGeometry, StillAndCoverBars) {
  // The ratio is 800 / 1280 = 0.625, so the height is 400 x 0.625 = 250 and y is (300 - 250) / 2 =
  // 25.
  EXPECT_EQ(StillPlacement(400, 300, 1280, 800), (PanelRect{0, 25, 400, 250}));
  EXPECT_EQ(StillPlacement(400, 300, 0, 800), PanelRect{});
  // 1280 x 1024 (aspect 1.25) in a 400 x 400 area at 10, 20: band 320 high from y 60.
  const CoverBars bars = PlaceCoverBars(10, 20, 400, 400, 1.25);
  EXPECT_EQ(bars.top, (PanelRect{12, 20, 396, 40 + 35 - 5}));
  EXPECT_EQ(bars.bottom.y, 420 - (40 + 35) + 5);
  // The bottom bar ends exactly at the lower edge of the area, 20 + 400.
  EXPECT_EQ(bars.bottom.y + bars.bottom.height, 420);
  // Each bar reaches 0.0875 x W (35 px) into the band, less the 5 px overlap.
  EXPECT_EQ(bars.top.y + bars.top.height, 60 + 35 - 5);
}

TEST(TabRules, DisabledTabsAreSkipped) {
  CTabRules one(1);
  EXPECT_FALSE(one.EnableItem(0, false));  // the only tab stays selected and enabled
  EXPECT_TRUE(one.IsItemEnabled(0));
  EXPECT_FALSE(one.EnableItem(3, false));
  // Index 1 wraps to tab 0, which is already selected, so nothing changes.
  EXPECT_FALSE(one.SelectItem(1));  // a tab that does not exist leaves tab 0 selected
  EXPECT_EQ(one.Selected(), 0);

  CTabRules tabs(4);
  EXPECT_TRUE(tabs.EnableItem(0, false));  // selected: moves on to tab 1 first
  EXPECT_EQ(tabs.Selected(), 1);
  EXPECT_TRUE(tabs.EnableItem(2, false));
  struct Key {
    bool forward;
    int selected;
  } keys[] = {{true, 3}, {true, 1}, {false, 3}, {false, 1}};
  // Tabs 1 and 3 are the enabled ones. From 1 forward the search starts at the disabled 2 and
  // finds 3; from 3 it wraps past the disabled 0 to 1. Backwards it goes the same way round in
  // reverse.
  for (const Key& k : keys) {
    tabs.SelectByKey(k.forward);
    EXPECT_EQ(tabs.Selected(), k.selected);
  }
  EXPECT_FALSE(tabs.ClickAllowed(2));
  EXPECT_TRUE(tabs.ClickAllowed(3));
  EXPECT_FALSE(tabs.ClickAllowed(-1));
  // A disabled neighbour hands the selection on in its direction; a far one is refused.
  EXPECT_TRUE(tabs.SelectItem(2));
  EXPECT_EQ(tabs.Selected(), 3);
  tabs.SelectByKey(true);
  EXPECT_EQ(tabs.Selected(), 1);
  EXPECT_TRUE(tabs.EnableItem(2, true));
  EXPECT_TRUE(tabs.IsItemEnabled(2));
  // The start tab itself is looked at first, but 0 is disabled: forward the search gets to 1,
  // backward it wraps to 3.
  EXPECT_EQ(tabs.NextEnabled(0, true), 1);
  EXPECT_EQ(tabs.NextEnabled(0, false), 3);
}

}  // namespace
