// Timings of the image library's component labelling, run morphology, seed fill, speckle
// removal and skew estimation on an A4 1-bit text page at 300 dpi, beside the nearest OpenCV
// calls on one thread (OpenCV on the same page as 8-bit, ink 255). The page is the file named
// by CARD_BENCH_TEXT_PAGE (run_bench.sh renders one with Pillow), else a synthetic one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imagelib/components.h"
#include "imagelib/morphology.h"
#include "imagelib/raster_image.h"

namespace {

// Built at the first call and then shared by every benchmark, so code that changes pixels has to
// work on a copy. Without the variable, or if the file doesn't give a 1-bit image, the page is
// drawn here.
const CRasterImage& TextPage() {
  static CRasterImage page = [] {
    CRasterImage p;
    if (const char* path = std::getenv("CARD_BENCH_TEXT_PAGE")) p.LoadFile(std::string(path).c_str());
    if (p.IsEmpty() || p.bitsPerPixel != 1) {
      // Lines of word-sized strokes and dots.
      p.Create(2480, 3508, 1, 300);
      p.resolutionFlag = 1;
      // The fixed seed gives the same page in each run, which keeps timings and component counts
      // comparable.
      std::mt19937 gen(3);
      // Lines start at 300 and every 70 rows after that up to 3100, which makes 41.
      for (int line = 300; line + 40 < 3200; line += 70)
        for (int x = 250; x < 2200;) {
          // Words are 60 to 239 pixels wide. The last may start at 2199, and its ink still ends
          // before column 2480, so SetInk stays inside the row.
          const int word = 60 + static_cast<int>(gen() % 180);
          // One slanted stroke every 24 columns, 34 rows high and 5 pixels wide, moving right by
          // one pixel each 6 rows. In the last 5 of each 17 rows only k == 0 is inked, so the
          // stroke thins but stays in one piece for 8 neighbours.
          for (int c = x; c < x + word; c += 24)
            for (int y = line; y < line + 34; ++y)
              for (int k = 0; k < 5; ++k)
                if ((y - line) % 17 < 12 || k == 0) imagecodec::SetInk(p.Row(y), c + k + (y - line) / 6);
          x += word + 25;
        }
    }
    // Set here because PageMat() also goes through TextPage(), so the OpenCV calls are held to one
    // thread before the first of them runs.
    cv::setNumThreads(1);
    return p;
  }();
  return page;
}

// The page as 8 bits, ink 255 and paper 0, for OpenCV; and ink 0 for the labeller.
const cv::Mat& PageMat() {
  // Expands each bit to a byte. OpenCV takes nonzero pixels as the foreground, so ink has to be
  // the 255.
  static cv::Mat mat = [] {
    const CRasterImage& p = TextPage();
    cv::Mat m(p.height, p.width, CV_8UC1);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) m.at<uint8_t>(y, x) = imagecodec::InkAt(p.Row(y), x) ? 255 : 0;
    return m;
  }();
  return mat;
}

// Counts pixels as items, so the report gives pixels per second. The product is formed in 64 bits
// from the left: the drawn page alone has 8,699,840 pixels, and a few hundred rounds would
// overflow an int.
void Pixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TextPage().width) * TextPage().height);
}

// ---- labelling -------------------------------------------------------------------------------

void BM_ComponentFinder(benchmark::State& state) {
  // The finder takes a non-const pointer, hence the cast on the shared page. A new finder is made
  // in each round, so its construction is part of the time.
  CRasterImage& page = const_cast<CRasterImage&>(TextPage());
  int count = 0;
  for (auto _ : state) {
    CComponentFinder finder(&page);
    finder.Label();
    count = finder.Count();
    benchmark::DoNotOptimize(finder.Records().data());
  }
  state.counters["components"] = count;
  Pixels(state);
}
BENCHMARK(BM_ComponentFinder)->Unit(benchmark::kMillisecond);

void BM_OpenCvComponentsWithStats(benchmark::State& state) {
  cv::Mat labels, stats, centroids;
  int count = 0;
  for (auto _ : state) {
    // OpenCV counts the background as label 0, so one is taken off to compare with the finder's
    // count. The 8 joins diagonal neighbours.
    count = cv::connectedComponentsWithStats(PageMat(), labels, stats, centroids, 8, CV_32S) - 1;
    benchmark::DoNotOptimize(stats.data);
  }
  state.counters["components"] = count;
  Pixels(state);
}
BENCHMARK(BM_OpenCvComponentsWithStats)->Unit(benchmark::kMillisecond);

void BM_Labeller(benchmark::State& state) {
  cv::Mat bytes;
  // Inverted once before the loop, so the conversion isn't timed. The labeller is also made
  // outside and only gets the image anew each round.
  cv::bitwise_not(PageMat(), bytes);  // ink 0, paper 255
  CComponentLabeler labeler;
  for (auto _ : state) {
    labeler.SetImage(static_cast<unsigned>(bytes.cols), static_cast<unsigned>(bytes.rows), static_cast<int>(bytes.step), 0,
                     255, bytes.data);
    labeler.Label();
    benchmark::DoNotOptimize(labeler.Labels().data());
  }
  state.counters["components"] = labeler.ComponentCount();
  Pixels(state);
}
BENCHMARK(BM_Labeller)->Unit(benchmark::kMillisecond);

void BM_OpenCvComponents(benchmark::State& state) {
  cv::Mat labels;
  int count = 0;
  for (auto _ : state) {
    count = cv::connectedComponents(PageMat(), labels, 8, CV_32S) - 1;
    benchmark::DoNotOptimize(labels.data);
  }
  state.counters["components"] = count;
  Pixels(state);
}
BENCHMARK(BM_OpenCvComponents)->Unit(benchmark::kMillisecond);

// ---- run morphology (argument: 0 rows, 1 columns; length 16) -------------------------------

constexpr int kLength = 16;

// The operation works in place, so each round first restores the page; otherwise ink would keep
// growing or shrinking from round to round. The copy is part of the measured time. work is a copy
// of page, so both buffers have the same size.
void RunMorphology(benchmark::State& state, bool dilate) {
  const CRasterImage& page = TextPage();
  CRasterImage work(page);
  const bool columns = state.range(0) != 0;
  for (auto _ : state) {
    std::memcpy(work.pixels.data(), page.pixels.data(), page.pixels.size());
    CRunMorphology runs(&work);
    if (dilate)
      columns ? runs.DilateColumns(kLength) : runs.DilateRows(kLength);
    else
      columns ? runs.ErodeColumns(kLength) : runs.ErodeRows(kLength);
    benchmark::DoNotOptimize(work.pixels.data());
  }
  Pixels(state);
}
void BM_DilateRuns(benchmark::State& state) { RunMorphology(state, true); }
void BM_ErodeRuns(benchmark::State& state) { RunMorphology(state, false); }
BENCHMARK(BM_DilateRuns)->ArgName("columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErodeRuns)->ArgName("columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void OpenCvMorphology(benchmark::State& state, bool dilate) {
  const bool columns = state.range(0) != 0;
  // cv::Size is width, then height: 1 by 16 works along columns and 16 by 1 along rows. The result
  // goes to a separate image, so this side needs no restoring copy.
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, columns ? cv::Size(1, kLength) : cv::Size(kLength, 1));
  cv::Mat out;
  for (auto _ : state) {
    if (dilate)
      cv::dilate(PageMat(), out, kernel);
    else
      cv::erode(PageMat(), out, kernel);
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
void BM_OpenCvDilate(benchmark::State& state) { OpenCvMorphology(state, true); }
void BM_OpenCvErode(benchmark::State& state) { OpenCvMorphology(state, false); }
BENCHMARK(BM_OpenCvDilate)->ArgName("columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvErode)->ArgName("columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- seed fill: the paper around the text from the top-left corner ---------------------------

void BM_SeedFill(benchmark::State& state) {
  const CRasterImage& page = TextPage();
  CRasterImage work(page);
  for (auto _ : state) {
    // Restores the page, as a second fill would otherwise find the region already changed and
    // measure next to nothing.
    std::memcpy(work.pixels.data(), page.pixels.data(), page.pixels.size());
    work.SeedFill(0, 0, 1, 0);
    benchmark::DoNotOptimize(work.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_SeedFill)->Unit(benchmark::kMillisecond);

void BM_OpenCvFloodFill(benchmark::State& state) {
  cv::Mat work;
  for (auto _ : state) {
    // Copies the page in each round like BM_SeedFill, so both times include a copy.
    PageMat().copyTo(work);
    // The empty scalars allow no difference in value, so only pixels equal to the corner's are
    // filled, through 4 neighbours.
    cv::floodFill(work, cv::Point(0, 0), cv::Scalar(255), nullptr, cv::Scalar(), cv::Scalar(), 4);
    benchmark::DoNotOptimize(work.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvFloodFill)->Unit(benchmark::kMillisecond);

// ---- for the record ----------------------------------------------------------------------------

void BM_RemoveSpeckles(benchmark::State& state) {
  const CRasterImage& page = TextPage();
  CRasterImage work(page);
  for (auto _ : state) {
    // After the first round the speckles would be gone, so each round starts from the untouched
    // page.
    std::memcpy(work.pixels.data(), page.pixels.data(), page.pixels.size());
    work.RemoveSpeckles(nullptr, 0);
    benchmark::DoNotOptimize(work.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_RemoveSpeckles)->Unit(benchmark::kMillisecond);

void BM_EstimateSkew(benchmark::State& state) {
  // The estimate is taken on the shared page itself with no restoring copy; the cast is there
  // because the method is called on a non-const image.
  CRasterImage& page = const_cast<CRasterImage&>(TextPage());
  double skew = 0;
  for (auto _ : state) {
    skew = page.EstimateSkew();
    benchmark::DoNotOptimize(skew);
  }
  // Multiplied by 1000 so that a small skew stays readable among the counters; it is the value of
  // the last round.
  state.counters["skew_x1000"] = skew * 1000;
  Pixels(state);
}
BENCHMARK(BM_EstimateSkew)->Unit(benchmark::kMillisecond);

}  // namespace
