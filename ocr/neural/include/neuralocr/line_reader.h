#pragma once
// The neural line recogniser: PP-OCR's Chinese line model, converted to one graph that runs at
// every input width (see buckets.h), run by OpenCV's dnn module and read by greedy CTC decoding.
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "neuralocr/buckets.h"
#include "neuralocr/ctc.h"

namespace neuralocr {

// The models could not be loaded; what() says which file and why.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An 8-bit grey line image, 0 black and 255 white, rows `stride` bytes apart.
struct GrayLine {
  int width = 0;
  int height = 0;
  int stride = 0;
  const unsigned char* pixels = nullptr;
};

// One character read from a line: its class reading, and the columns of the line image its frames
// cover (right exclusive).
struct LineChar {
  DecodedChar decoded;
  int left = 0;
  int right = 0;
};

// One piece of a line read on its own (LineReader::Read cuts lines too wide for the model): the
// columns it owns and the characters it read, in the line's columns.
struct PieceReading {
  Span own;
  std::vector<LineChar> chars;
};

// The characters of a line read in consecutive pieces of a line `height` rows high: each piece
// keeps the characters whose middle lies in its own columns. A character a cut runs through is
// read by the pieces on both sides, its middle a little apart in each: where the last character
// kept before a cut and the first kept after it are the same, their middles less than a quarter
// of `height` apart, the surer stands alone (not "中心心"); where each piece read the same
// character that close together just beyond its own columns and neither kept one there, the
// surer is kept (not lost).
std::vector<LineChar> JoinPieces(const std::vector<PieceReading>& pieces, int height);

// The file names inside the model folder.
std::filesystem::path GraphFile(const std::filesystem::path& folder);
std::filesystem::path DictionaryFile(const std::filesystem::path& folder);

// The model's input value for a grey value (0 black, 255 white): -1 to 1.
inline float Normalised(unsigned char grey) { return (grey / 255.0f - 0.5f) / 0.5f; }

class LineReader {
 public:
  // Loads the dictionary and the graph from `folder` and runs the graph once (its set-up, so
  // that the first line doesn't wait for it); throws ModelError when one is missing or doesn't
  // load, or when the graph's classes don't match the dictionary.
  explicit LineReader(const std::filesystem::path& folder);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads a line: scaled to the model's height, cut between characters when wider than the
  // widest input (each piece read with a line height of its neighbours on either side, the
  // pieces' characters joined by JoinPieces), each piece padded to its input width (BucketFor).
  // Characters come left to right with columns in the line's own coordinates; an empty line
  // gives none.
  // Thread-safe (one line at a time).
  std::vector<LineChar> Read(const GrayLine& line);

  // The model's per-frame class probabilities for one prepared input: `input` holds kInputHeight
  // rows of `bucketWidth` values, each Normalised(grey) or 0 for padding; bucketWidth is a
  // multiple of kWidthStep from kNarrowestBucket to kWidestBucket and input.size() must match
  // (std::invalid_argument otherwise). Returns
  // frames x Classes() values, row-major; `frames` receives the count.
  std::vector<float> Probabilities(const std::vector<float>& input, int bucketWidth, int& frames);

  const Dictionary& dictionary() const { return dictionary_; }

 private:
  struct Graphs;
  Dictionary dictionary_;
  std::unique_ptr<Graphs> graphs_;
  std::mutex lock_;
};

}  // namespace neuralocr
