// What the preview of a 12 MP photo costs, step by step: the fitted view's reduced decode
// against every pixel, the conversion to an image the window paints, and one repaint of
// the fitted view (every resize, every move of the split handle) from either image.
//
// A photo-like picture (the photograph enlarged with grain, synthetic_photo.h) is written
// once to a temporary directory; every run then reads it from the page cache, as a
// preview of a photo just added or just processed does.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "bench_photo.h"
#include "bench_report.h"
#include "io/picture_file.h"
#include "support/error.h"
#include "synthetic_photo.h"
#include "ui/picture_image.h"

namespace {

using namespace orvex;
using bench::LoadAverage;
using bench::Median;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string image = ORVEX_BENCH_DEFAULT_IMAGE;
  int width = 4000;
  int height = 3000;
  int screen_width = 1920;
  int screen_height = 1080;
  int runs = 5;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (bench::OptionReader read(argc, argv); read.Next();) {
    const std::string& argument = read.name();
    if (argument == "--image") options.image = read.Value();
    else if (argument == "--width") options.width = std::stoi(read.Value());
    else if (argument == "--height") options.height = std::stoi(read.Value());
    else if (argument == "--screen-width") options.screen_width = std::stoi(read.Value());
    else if (argument == "--screen-height") options.screen_height = std::stoi(read.Value());
    else if (argument == "--runs") options.runs = std::max(1, std::stoi(read.Value()));
    else
      throw Error("unknown option " + argument +
                  " (known: --image FILE --width N --height N --screen-width N --screen-height N --runs N)");
  }
  return options;
}

template <typename Work>
double MedianMilliseconds(int runs, Work work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

// One repaint of the fitted view: `image` scaled smoothly into a window of `window`.
void PaintFitted(const QImage& image, QImage& window) {
  QPainter painter(&window);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize fitted = image.size().scaled(window.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(0, 0), fitted), image);
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvex_preview_load_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "photo.bmp").string();
  bench::SaveAsBitmap(bench::EnlargedPhoto(bench::LoadPhoto(options.image), options.width, options.height), file);

  std::printf("Preview of a %dx%d bitmap from %s, fitted view within %dx%d; medians of %d runs\n",
              options.width, options.height, options.image.c_str(), options.screen_width,
              options.screen_height, options.runs);
  std::printf("load average %s\n\n", LoadAverage().c_str());
  const QSize bound(options.screen_width, options.screen_height);
  QImage window(bound * 2 / 3, QImage::Format_RGB32);  // the preview's first size
  const Picture full = LoadPicture(file);
  const Picture reduced = LoadPictureWithin(file, bound.width(), bound.height()).picture;
  const QImage full_image = ui::ImageOfPicture(full);
  const QImage reduced_image = ui::ImageOfPicture(reduced);
  const int runs = options.runs;
  const auto row = [](const char* step, const QSize& size, double ms) {
    std::printf("| %s | %dx%d | %.1f |\n", step, size.width(), size.height(), ms);
  };
  std::printf("| step | pixels | ms |\n|---|---|---|\n");
  row("decode every pixel (LoadPicture)", full_image.size(), MedianMilliseconds(runs, [&] { LoadPicture(file); }));
  row("reduced decode (LoadPictureWithin)", reduced_image.size(),
      MedianMilliseconds(runs, [&] { LoadPictureWithin(file, bound.width(), bound.height()); }));
  row("image of every pixel", full_image.size(), MedianMilliseconds(runs, [&] { ui::ImageOfPicture(full); }));
  row("image of the reduced picture", reduced_image.size(),
      MedianMilliseconds(runs, [&] { ui::ImageOfPicture(reduced); }));
  row("repaint fitted, from every pixel", window.size(),
      MedianMilliseconds(runs, [&] { PaintFitted(full_image, window); }));
  row("repaint fitted, from the reduced image", window.size(),
      MedianMilliseconds(runs, [&] { PaintFitted(reduced_image, window); }));
  std::printf("\n");
  std::printf("load average after the runs: %s\n", LoadAverage().c_str());
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return orvex::bench::RunReportingErrors("orvex_preview_load_bench", Run, argc, argv);
}
