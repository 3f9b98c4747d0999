// Timings of the image library's grey conversion, binarisation, filters and geometry on an A4
// page at 300 dpi, each beside the nearest OpenCV call on one thread. The page is the file named
// by CARD_BENCH_PAGE (run_bench.sh draws one with Pillow), else a synthetic one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imagelib/image_algorithms.h"
#include "imagelib/raster_image.h"
#include "recogimage/recog_image.h"

namespace {

// Built once and shared. Anything but a 24-bit image is replaced by the drawn page, because
// ColourMat() reads the rows as three bytes per pixel.
const CRasterImage& Page() {
  static CRasterImage page = [] {
    CRasterImage p;
    if (const char* path = std::getenv("CARD_BENCH_PAGE")) p.LoadFile(std::string(path).c_str());
    if (p.IsEmpty() || p.bitsPerPixel != 24) {
      p.Create(2480, 3508, 24, 300);
      std::mt19937 gen(1);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          uint8_t* px = p.Row(y) + 3 * x;
          // Imitates text: below row 600, 22 of every 40 rows are dark, in blocks 180 pixels wide
          // with gaps of 90. For example, columns 0 to 179 are dark and 180 to 269 are light.
          const int base = (y % 40 < 22 && (x / 90) % 3 != 2 && y > 600) ? 30 : 240;
          // The noise adds 0 to 11 to each channel, giving 30 to 41 or 240 to 251, so the sum
          // always fits a byte. The fixed seed repeats the same page in each run.
          for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(base + gen() % 12);
        }
    }
    // ColourMat() and GreyMat() both reach Page() first, so OpenCV is down to one thread before
    // any of its calls is timed.
    cv::setNumThreads(1);
    return p;
  }();
  return page;
}

// Converted once from Page() and shared, so the grey benchmarks don't time the conversion.
const CRasterImage& GreyPage() {
  static CRasterImage grey = [] {
    CRasterImage g;
    const_cast<CRasterImage&>(Page()).ConvertToGrey(&g, 0);
    return g;
  }();
  return grey;
}

// OpenCV views of the pages (no copies).
cv::Mat ColourMat() {
  // The Mat points into the static page and takes its stride as the row step, so row padding is
  // skipped correctly. The cast removes const only to satisfy the constructor: writing through the
  // Mat would change the page for every later benchmark.
  const CRasterImage& p = Page();
  return cv::Mat(p.height, p.width, CV_8UC3, const_cast<uint8_t*>(p.Row(0)), static_cast<size_t>(p.stride));
}
cv::Mat GreyMat() {
  const CRasterImage& g = GreyPage();
  return cv::Mat(g.height, g.width, CV_8UC1, const_cast<uint8_t*>(g.Row(0)), static_cast<size_t>(g.stride));
}

// Always the pixel count of the full page, also for the 8-bit and shrinking cases, so all rates
// here share one base.
void Pixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Page().width) * Page().height);
}

// ---- grey conversion and binarisation ------------------------------------------------------

void BM_Grey(benchmark::State& state) {
  CRasterImage& page = const_cast<CRasterImage&>(Page());
  CRasterImage grey;
  for (auto _ : state) {
    page.ConvertToGrey(&grey, 0);
    benchmark::DoNotOptimize(grey.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond);

void BM_OpenCvGrey(benchmark::State& state) {
  // cv::Mat keeps its buffer while size and type stay the same, so with out declared before the
  // loop only the first round allocates.
  cv::Mat in = ColourMat(), out;
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvGrey)->Unit(benchmark::kMillisecond);

// As the front end runs them: the loaded colour page turned to grey and then to 1 bit, with
// the working images kept between pages.
void BM_GreyAndBlockThreshold(benchmark::State& state) {
  CRecogImage page;
  // The copy into a CRecogImage is made before the loop and isn't timed.
  page.CopyFrom(Page());
  CRecogImage grey, bits;
  for (auto _ : state) {
    page.ConvertToGrey(&grey, 0);
    // Binarise here and Binarize in BM_Method are two different calls, spelled almost alike.
    grey.Binarise(&bits, 6);
    benchmark::DoNotOptimize(bits.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_GreyAndBlockThreshold)->Unit(benchmark::kMillisecond);

void BM_OpenCvGreyAndAdaptiveGaussian(benchmark::State& state) {
  cv::Mat in = ColourMat(), grey, bits;
  for (auto _ : state) {
    cv::cvtColor(in, grey, cv::COLOR_BGR2GRAY);
    // Each pixel is compared with the Gaussian-weighted mean of its 31 by 31 surroundings less 10;
    // above that it becomes 255, else 0. The block size must be odd so that it has a centre.
    cv::adaptiveThreshold(grey, bits, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 10);
    benchmark::DoNotOptimize(bits.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvGreyAndAdaptiveGaussian)->Unit(benchmark::kMillisecond);

void BM_Method(benchmark::State& state) {
  CRasterImage& grey = const_cast<CRasterImage&>(GreyPage());
  CRasterImage bits;
  // The method number comes from the Arg values of the registration, so each number gets its own
  // row in the report.
  const int method = static_cast<int>(state.range(0));
  for (auto _ : state) {
    grey.Binarize(&bits, method);
    benchmark::DoNotOptimize(bits.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_Method)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_OpenCvAdaptive(benchmark::State& state) {
  cv::Mat grey = GreyMat(), bits;
  // Argument 1 runs the Gaussian form with the same 31 and 10 as above, but without the grey
  // conversion. Argument 0 runs the plain mean over 9 by 9 pixels less 20.
  const bool gaussian = state.range(0) != 0;
  for (auto _ : state) {
    if (gaussian)
      cv::adaptiveThreshold(grey, bits, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 10);
    else
      cv::adaptiveThreshold(grey, bits, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 9, 20);
    benchmark::DoNotOptimize(bits.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvAdaptive)->ArgName("gaussian")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCvOtsu(benchmark::State& state) {
  cv::Mat grey = GreyMat(), bits;
  for (auto _ : state) {
    // With THRESH_OTSU the threshold of 0 is ignored, and OpenCV works one out from the image's
    // histogram.
    cv::threshold(grey, bits, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    benchmark::DoNotOptimize(bits.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvOtsu)->Unit(benchmark::kMillisecond);

// ---- filters ---------------------------------------------------------------------------------

void BM_SmoothMean(benchmark::State& state) {
  CRasterImage& grey = const_cast<CRasterImage&>(GreyPage());
  CRasterImage out;
  for (auto _ : state) {
    // The filter object is made anew in each round, so its construction is part of the time.
    // OpenCV's counterpart below uses a 5 by 5 window.
    CNeighbourhoodFilter(&grey).SmoothMean(&out, 2);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_SmoothMean)->Unit(benchmark::kMillisecond);

void BM_OpenCvBlur(benchmark::State& state) {
  cv::Mat grey = GreyMat(), out;
  for (auto _ : state) {
    cv::blur(grey, out, cv::Size(5, 5));
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvBlur)->Unit(benchmark::kMillisecond);

void BM_DetectEdges(benchmark::State& state) {
  CRasterImage& grey = const_cast<CRasterImage&>(GreyPage());
  CRasterImage out;
  for (auto _ : state) {
    CNeighbourhoodFilter(&grey).DetectEdges(&out, 0);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_DetectEdges)->Unit(benchmark::kMillisecond);

void BM_OpenCvFilter2D(benchmark::State& state) {
  cv::Mat grey = GreyMat(), out;
  // Adds up the right column less the left one over three rows. CV_8U clips the result: three rows
  // of 30, 30, 240 give 3 * 210 = 630, stored as 255, while the opposite edge gives a negative
  // sum, stored as 0.
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
  for (auto _ : state) {
    cv::filter2D(grey, out, CV_8U, kernel);
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvFilter2D)->Unit(benchmark::kMillisecond);

// ---- geometry --------------------------------------------------------------------------------

void BM_Mirror(benchmark::State& state) {
  // The argument is the bit depth and only picks the shared page: 24 for colour, anything else for
  // grey. Both sides are references, so no page is copied.
  CRasterImage& page = const_cast<CRasterImage&>(state.range(0) == 24 ? Page() : GreyPage());
  CRasterImage out;
  for (auto _ : state) {
    page.Mirror(&out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_Mirror)->ArgName("bpp")->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Flip(benchmark::State& state) {
  CRasterImage& page = const_cast<CRasterImage&>(state.range(0) == 24 ? Page() : GreyPage());
  CRasterImage out;
  for (auto _ : state) {
    page.Flip(&out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_Flip)->ArgName("bpp")->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_OpenCvFlip(benchmark::State& state) {
  cv::Mat in = state.range(0) == 24 ? ColourMat() : GreyMat(), out;
  // The second argument is handed to OpenCV as it is: a positive code swaps left and right, 0
  // swaps top and bottom.
  const int code = static_cast<int>(state.range(1));  // 1 mirror, 0 flip
  for (auto _ : state) {
    cv::flip(in, out, code);
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvFlip)->ArgNames({"bpp", "mirror"})->Args({24, 1})->Args({8, 1})->Args({24, 0})->Args({8, 0})
    ->Unit(benchmark::kMillisecond);

void BM_ShrinkToFit(benchmark::State& state) {
  CRasterImage& page = const_cast<CRasterImage&>(Page());
  CRasterImage out;
  for (auto _ : state) {
    // A quarter of each side: the drawn page of 2480 by 3508 gives a limit of 620 by 877.
    page.ShrinkToFit(&out, page.width / 4, page.height / 4);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  Pixels(state);
}
BENCHMARK(BM_ShrinkToFit)->Unit(benchmark::kMillisecond);

void BM_OpenCvResizeArea(benchmark::State& state) {
  cv::Mat in = ColourMat(), out;
  for (auto _ : state) {
    // The same integer division as in BM_ShrinkToFit. The two zeros are scale factors, which
    // OpenCV derives from the given size; INTER_AREA then averages about 4 by 4 source pixels for
    // each output pixel.
    cv::resize(in, out, cv::Size(in.cols / 4, in.rows / 4), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
  Pixels(state);
}
BENCHMARK(BM_OpenCvResizeArea)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main(), which runs the benchmarks that the BENCHMARK lines have registered.
// components_bench.cpp defines no main of its own.
BENCHMARK_MAIN();
