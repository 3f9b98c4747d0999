#pragma once
// Turning a card image file into the 1-bit page the engines read: loading and binarising, the
// test for light text on a dark card, the choice of orientation of a portrait capture, and the
// layout of the text regions into the layout document.
#include <memory>
#include <string>

#include "recogimage/card_finder.h"

class CRecogImage;

namespace recog {

class CRecogEngines;
class CRecogPage;

// The largest image side the front end reads.
constexpr int kMaxImageSide = 5000;

// The image file named in results: a relative path is taken in the program folder, an
// absolute one stands as it is.
std::wstring ResultImageFile(const std::wstring& imagePath);

class CPreparation {
 public:
  CPreparation(CRecogImage& work, CRecogImage& source, CRecogEngines& engines)
      : work_(work), source_(source), engines_(engines) {}
  // The English engine forgets the grey of a lifted card (see SetImage).
  ~CPreparation();
  CPreparation(const CPreparation&) = delete;
  CPreparation& operator=(const CPreparation&) = delete;

  // Loads, greys and binarises the file into the working image; 0 (the working image freed)
  // when it can't be loaded or is larger than kMaxImageSide. With `straighten`, a card found
  // lying on a desk is cut out of the photograph, out of its perspective and enlarged to the
  // size of a scanned card (the working image then has the card's size, not the file's).
  // Otherwise a photographed card loses the desk around it and, with `straighten`, a slight
  // skew; callers whose rectangles must match
  // the file's pixels (a rectangle the user drew, a reader that opens the file itself) pass
  // false. `denseScript` (Chinese text) sharpens a photographed card before its binarisation,
  // so that the close strokes of its characters stay apart; a clean scan of other text is
  // binarised with thresholds that keep the narrow gaps of small type open.
  int PrepareImage(const std::wstring& path, bool straighten = true, bool denseScript = false);
  // Whether the card prepared last was photographed: lifted off a desk, or a camera picture
  // that lost its desk or was turned straight (a clean scan is neither).
  bool Photographed() const { return photographed_; }
  // 0 plain, 1 inverted (light text on dark), 2 or 3 a mixed card (see TwoPolarityLayout). A
  // mostly dark card is inverted first; a card, plain or inverted, that holds a band or panel
  // of the other polarity (see SolidInkShare) is mixed, 3.
  int TestPolarity();
  // Percent of the working image (1 bit) in square cells that are solid ink: a band or panel
  // whose text is set the other way round.
  double SolidInkShare();
  // Percent black of the central band; negative when the band holds no pixel.
  double BandShare();
  // Gives the working image to the page engine; 1 done. A card lifted off a desk also gives
  // its grey cut-out to the English engine, whose line readings take their pixels from it
  // (small, blurred camera text loses its shapes in the 1-bit image) while the layout keeps
  // the 1-bit image.
  int SetImage();
  int LayoutToXml(std::wstring& out, const std::wstring& imagePath, int language);
  int TwoPolarityLayout(std::wstring& out, int kind);
  // Rewrites the file in its best orientation; 0 when it can't be read.
  int ChooseOrientation(const std::wstring& path);
  int OrientationScore();

  void MeasureEdges(CRecogPage& page);
  void MergeFromOtherPolarity(CRecogPage& target, CRecogPage& source);

 private:
  void InvertAll();
  // The working image (8-bit grey) becomes the card inside `quad`, straightened, enlarged
  // and binarised; false (working image unchanged) when that fails.
  bool LiftCard(const recogimage::CardQuad& quad, bool denseScript);
  // PrepareImage's work, before the result is saved for inspection (CARD_SAVE_PREPARED).
  int LoadAndBinarise(const std::wstring& path, bool straighten, bool denseScript);
  CRecogImage& work_;
  CRecogImage& source_;
  CRecogEngines& engines_;
  // The grey the line readers read from (a lifted card's cut-out, a clean scan's own grey),
  // the working image's size; empty otherwise.
  std::unique_ptr<CRecogImage> grey_;
  bool photographed_ = false;
};

void KeepAlignedLines(CRecogPage& page);

}  // namespace recog
