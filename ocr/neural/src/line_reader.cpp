#include "neuralocr/line_reader.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "neuralocr/layers.h"
#include "neuralocr/buckets.h"

namespace neuralocr {

std::filesystem::path GraphFile(const std::filesystem::path& folder) {
  return folder / ("rec_h" + std::to_string(kInputHeight) + ".onnx");
}

std::filesystem::path DictionaryFile(const std::filesystem::path& folder) {
  return folder / "ppocr_keys_v1.txt";
}

struct LineReader::Graphs {
  cv::dnn::Net net;
};

namespace {

Dictionary LoadDictionary(const std::filesystem::path& folder) {
  try {
    return Dictionary::Load(DictionaryFile(folder));
  } catch (const std::exception& e) {
    throw ModelError(e.what());
  }
}

}  // namespace

LineReader::LineReader(const std::filesystem::path& folder)
    : dictionary_(LoadDictionary(folder)), graphs_(std::make_unique<Graphs>()) {
  // One thread per recognition, as for the other recognisers.
  cv::setNumThreads(1);
  UseFastLayers();
  const std::filesystem::path file = GraphFile(folder);
  if (!std::filesystem::is_regular_file(file))
    throw ModelError("the line model " + file.string() + " is missing");
  try {
    graphs_->net = cv::dnn::readNetFromONNX(file.string());
  } catch (const cv::Exception& e) {
    throw ModelError("the line model " + file.string() + " doesn't load: " + e.what());
  }
  if (graphs_->net.empty()) throw ModelError("the line model " + file.string() + " is empty");
  // A blank line checks that the model and the list agree; the first run also sets the graph
  // up, which later widths only adjust.
  const int width = kNarrowestBucket;
  int frames = 0;
  std::vector<float> probabilities;
  try {
    probabilities = Probabilities(std::vector<float>(size_t(kInputHeight) * width, 1.0f), width, frames);
  } catch (const cv::Exception& e) {
    throw ModelError("the line model " + file.string() + " doesn't run: " + e.what());
  }
  if (frames <= 0 || probabilities.size() != size_t(frames) * size_t(dictionary_.Classes()))
    throw ModelError("the line model " + file.string() + " doesn't match the character list " +
                     DictionaryFile(folder).string());
}

LineReader::~LineReader() = default;

std::vector<float> LineReader::Probabilities(const std::vector<float>& input, int bucketWidth,
                                             int& frames) {
  if (bucketWidth < kNarrowestBucket || bucketWidth > kWidestBucket || bucketWidth % kWidthStep != 0)
    throw std::invalid_argument("no input width " + std::to_string(bucketWidth));
  cv::dnn::Net& net = graphs_->net;
  if (input.size() != size_t(kInputHeight) * size_t(bucketWidth))
    throw std::invalid_argument("input of the wrong size for width " + std::to_string(bucketWidth));
  // The model takes three equal colour planes.
  const int shape[4] = {1, 3, kInputHeight, bucketWidth};
  cv::Mat blob(4, shape, CV_32F);
  float* planes = blob.ptr<float>();
  for (int c = 0; c < 3; ++c) std::copy(input.begin(), input.end(), planes + c * input.size());
  std::lock_guard hold(lock_);
  net.setInput(blob);
  cv::Mat out = net.forward();
  // 1 x frames x classes: the scores before the softmax, which the graph leaves to us.
  if (out.dims != 3 || out.size[2] != dictionary_.Classes()) {
    frames = 0;
    return {};
  }
  frames = out.size[1];
  const int classes = out.size[2];
  std::vector<float> probabilities(size_t(frames) * size_t(classes));
  const cv::Mat scores(frames, classes, CV_32F, out.ptr<float>());
  cv::Mat result(frames, classes, CV_32F, probabilities.data());
  for (int f = 0; f < frames; ++f) {
    double top = 0;
    cv::minMaxLoc(scores.row(f), nullptr, &top);
    cv::Mat row = result.row(f);
    cv::subtract(scores.row(f), cv::Scalar(top), row);
    cv::exp(row, row);
    row *= 1.0 / cv::sum(row)[0];
  }
  return probabilities;
}

std::vector<LineChar> LineReader::Read(const GrayLine& line) {
  std::vector<LineChar> out;
  if (line.width <= 0 || line.height <= 0 || line.pixels == nullptr) return out;
  const cv::Mat image(line.height, line.width, CV_8U, const_cast<unsigned char*>(line.pixels),
                      static_cast<size_t>(line.stride));
  std::vector<int> ink(static_cast<size_t>(line.width), 0);
  for (int y = 0; y < line.height; ++y) {
    const unsigned char* row = image.ptr<unsigned char>(y);
    for (int x = 0; x < line.width; ++x) ink[static_cast<size_t>(x)] += row[x] < 128;
  }
  // The model reads a character from what stands around it too: a piece cut out of a line at a
  // gap, its first character at the edge, reads with a character before it that isn't there
  // ("金融中|心" as 中心). Each piece is read with about a character of its neighbours on
  // either side, and keeps the characters whose middle lies in its own columns.
  const int reach = line.height;
  const std::vector<Span> pieces = CutAtGaps(ink, line.height, reach);
  std::vector<PieceReading> readings;
  for (const Span& own : pieces) {
    PieceReading& reading = readings.emplace_back();
    reading.own = own;
    const Span piece = pieces.size() == 1 ? own
                                          : Span{std::max(0, own.begin - reach),
                                                 std::min(line.width, own.end + reach)};
    const int width = piece.end - piece.begin;
    const int scaled = ScaledWidth(width, line.height);
    const int bucket = BucketFor(scaled);
    if (bucket == 0) continue;  // can't happen: every piece fits
    cv::Mat resized;
    cv::resize(image(cv::Rect(piece.begin, 0, width, line.height)), resized,
               cv::Size(scaled, kInputHeight), 0, 0, cv::INTER_LINEAR);
    // Padding is 0 after normalisation, as the model was trained.
    std::vector<float> input(size_t(kInputHeight) * size_t(bucket), 0.0f);
    for (int y = 0; y < kInputHeight; ++y) {
      const unsigned char* row = resized.ptr<unsigned char>(y);
      for (int x = 0; x < scaled; ++x) input[size_t(y) * size_t(bucket) + size_t(x)] = Normalised(row[x]);
    }
    int frames = 0;
    const std::vector<float> probabilities = Probabilities(input, bucket, frames);
    if (frames == 0) continue;
    // Frame f covers the input columns [f, f + 1) x bucket / frames; back in the line's columns.
    auto column = [&](int frame) {
      const long long inputColumn = static_cast<long long>(frame) * bucket / frames;
      return piece.begin +
             static_cast<int>(std::min<long long>(width, inputColumn * width / scaled));
    };
    for (const DecodedChar& c :
         GreedyDecode(probabilities.data(), frames, dictionary_.Classes(), dictionary_)) {
      LineChar lc;
      lc.decoded = c;
      lc.left = column(c.firstFrame);
      lc.right = std::max(lc.left + 1, column(c.lastFrame + 1));
      lc.right = std::min(lc.right, piece.end);
      lc.left = std::min(lc.left, lc.right - 1);
      reading.chars.push_back(lc);
    }
  }
  return JoinPieces(readings, line.height);
}

std::vector<LineChar> JoinPieces(const std::vector<PieceReading>& pieces, int height) {
  auto middle = [](const LineChar& c) { return (c.left + c.right) / 2; };
  const int near = std::max(1, height / 4);
  auto close = [&](const LineChar& a, const LineChar& b) { return std::abs(middle(a) - middle(b)) < near; };
  auto same = [&](const LineChar& a, const LineChar& b) { return a.decoded.code == b.decoded.code && close(a, b); };
  auto surer = [](const LineChar& a, const LineChar& b) -> const LineChar& {
    return b.decoded.probability > a.decoded.probability ? b : a;
  };
  std::vector<LineChar> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PieceReading& piece = pieces[i];
    const size_t first = out.size();  // this piece's first character, once kept
    for (const LineChar& c : piece.chars) {
      const int m = middle(c);
      if (m >= piece.own.begin && m < piece.own.end) out.push_back(c);
    }
    if (i == 0) continue;
    const bool before = first > 0;
    const bool after = out.size() > first;
    if (before && after && same(out[first - 1], out[first])) {
      out[first - 1] = surer(out[first - 1], out[first]);
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(first));
      continue;
    }
    // The previous piece's first character beyond its end, this piece's last before its start.
    const PieceReading& previous = pieces[i - 1];
    auto beyond = std::find_if(previous.chars.begin(), previous.chars.end(),
                               [&](const LineChar& c) { return middle(c) >= previous.own.end; });
    auto short_of = std::find_if(piece.chars.rbegin(), piece.chars.rend(),
                                 [&](const LineChar& c) { return middle(c) < piece.own.begin; });
    if (beyond == previous.chars.end() || short_of == piece.chars.rend() || !same(*beyond, *short_of))
      continue;
    if ((before && close(out[first - 1], *beyond)) || (after && close(out[first], *beyond))) continue;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(first), surer(*beyond, *short_of));
  }
  return out;
}

}  // namespace neuralocr
