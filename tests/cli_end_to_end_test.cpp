/*
 * Runs the command-line program on small made-up pictures and checks what a user gets from it:
 * saved pixels, file names, printed text and exit codes. The pixel test sends one picture through
 * three sets of options in a single run, then compares the saved bitmaps with ExpectedResult,
 * which works out the levels by brute force from a Recipe. Tests that need files make a temporary
 * directory first, start the program as a child process and look only at its files, its two output
 * streams and its exit code.
 */
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::Bgr;

// The whole road from source pixels to result levels, written here from the definition:
// per pixel, its partners' responses in column-major order summed in float, then the
// tone scaling. It shares no code with the program.
struct Recipe {
  bool sign;
  // Not read when sign is set: x is then 0 and a response takes its full weight, so a sign recipe
  // can carry slope 0 without a division by zero.
  double slope;
  bool linear;
  bool keep_gray;
  float alfa;
};

// `pixels` runs row by row and must not be empty, since the gray mean divides by its size. The mix
// of float, double and long double matters: the caller compares levels for equality, and a step
// kept in another precision can tip a value over a rounding edge.
std::vector<Bgr> ExpectedResult(const std::vector<Bgr>& pixels, int width, int height, const Recipe& r) {
  const auto level = [&](int c, int x, int y) { return static_cast<int>(pixels[y * width + x][c]); };
  // The mean of e^(-alfa*d*d) and e^(-alfa*d). With alfa 0.01 and a partner 3 across and 4 down, d
  // is 5 and the weight is (0.779 + 0.951) / 2 = 0.865; with alfa 0 it is 1 at any distance.
  const auto weight = [&](int dx, int dy) {
    const float d = static_cast<float>(std::hypot(double(dx), double(dy)));
    const double e = 2.718281828459;
    const double t1 = -double(r.alfa) * d;
    return static_cast<float>((std::pow(e, t1 * d) + std::pow(e, t1)) * 0.5);
  };
  const float x = r.sign ? 0.0f : static_cast<float>(1.0L / r.slope);
  // Slope 5 gives x = 0.2 and levels = 51 + 1 = 52. A difference above 52 counts as 255 times the
  // weight; 52 itself still takes the sloped branch and counts as 260 times.
  const long long levels = r.sign ? 1 : static_cast<long long>(255.0 * x) + 1;

  // Filled column by column, so pixel (px, py) sits at px * height + py, unlike the row-by-row
  // `pixels` and `result`.
  std::vector<float> appearance[3];
  for (int c = 0; c < 3; ++c) {
    for (int px = 0; px < width; ++px)
      for (int py = 0; py < height; ++py) {
        float sum = 0, weights = 0;
        for (int qx = 0; qx < width; ++qx)
          for (int qy = 0; qy < height; ++qy) {
            if (qx == px && qy == py) continue;
            const float w = weight(std::abs(qx - px), std::abs(qy - py));
            const float saturated = static_cast<float>(255.0 * w);
            weights += saturated;
            const int t = level(c, px, py) - level(c, qx, qy);
            const int m = std::abs(t);
            // An equal partner adds nothing to the sum but is already in `weights`, so it pulls
            // the mean towards zero. Without this step the sign response would count it as a
            // darker pixel's full -v.
            if (m == 0) continue;
            const float v = r.sign || m > levels ? saturated : static_cast<float>(double(m) * w / x);
            sum += t > 0 ? v : -v;
          }
        // A picture of one pixel has no partners, and a steep alfa can bring the weights down to
        // zero; 0 / 0 would be NaN.
        appearance[c].push_back(weights == 0 ? 0.0f : sum / weights);
      }
  }

  // Only a fraction above one half rounds up: 127.5 gives 127 and 127.6 gives 128. Values outside
  // the byte range are clamped, not wrapped.
  const auto round_level = [](float t) {
    int n = static_cast<int>(t);
    if (t - n > 0.5f) ++n;
    return std::clamp(n, 0, 255);
  };
  std::vector<Bgr> result(pixels.size());
  for (int c = 0; c < 3; ++c) {
    const std::vector<float>& a = appearance[c];
    float max = -3.4e38f, min = 3.4e-38f;
    for (float v : a) {
      max = std::max(max, v);
      min = std::min(min, v);
    }
    long long total = 0;
    for (const Bgr& p : pixels) total += p[c];
    // The division is between integers, so the channel's mean loses its fraction before it becomes
    // a float.
    const float gray = r.keep_gray ? static_cast<float>(total / static_cast<long long>(pixels.size())) : 127.5f;
    for (int px = 0; px < width; ++px)
      for (int py = 0; py < height; ++py) {
        const float v = a[px * height + py];
        float t;
        if (r.linear) {
          // With max 0.5 and min -0.3, mid is 0.1, span 0.8 and k 320: the top value lands on
          // 255.5 and the bottom on -0.5, which round_level brings to 255 and 0.
          const float mid = static_cast<float>((static_cast<long double>(max) + min) * 0.5L);
          const long double span = static_cast<long double>(max) + std::fabs(min);
          const float k = span != 0 ? static_cast<float>(256.0L / span) : 0.0f;
          t = static_cast<float>((static_cast<long double>(v) - mid) * k + 127.5L);
        } else {
          // Pins appearance 0 to `gray` and the maximum to 255. With max 0.5 and gray 127.5 the
          // gain is 255; a maximum of zero would divide by zero, so the gain is then 0 and the
          // channel comes out as `gray`.
          const float g = max != 0 ? static_cast<float>((255.0L - gray) / max) : 0.0f;
          t = static_cast<float>(static_cast<long double>(v) * g + gray);
        }
        result[py * width + px][c] = static_cast<std::uint8_t>(round_level(t));
      }
  }
  return result;
}

TEST(CliEndToEnd, EnhancesEachImageWithItsOwnOptionsPixelForPixel) {
  testing::TempDir dir;
  // Unequal sides, so that swapped rows and columns would show.
  const int width = 9, height = 7;
  const std::vector<Bgr> pixels = testing::PhotoLikePixels(width, height, 42);
  testing::WriteFile(dir / "photo.bmp", testing::HandMadeBmp24(width, height, pixels));
  const std::string photo = (dir / "photo.bmp").string();

  // Options apply to the images named after them and stay in force until changed: the first photo
  // gets the defaults, and --slope ends the earlier --sign for the third. The names differ with
  // the options, so the three results do not overwrite one another.
  const testing::ChildOutcome run =
      testing::RunCli({photo, "--sign", "--scaling", "linear", "--alfa", "0.2", photo, "--slope", "2.5",
                       "--scaling", "wpgw", "--keep-gray", "--alfa", "0", photo});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.out.find("Done.\nResult images are in the same directories of original ones.\n"), std::string::npos);

  const std::pair<std::string, Recipe> results[] = {
      {"photo_FI_SLOPE_5_WPGW_SS_0.01.bmp", {false, 5, false, false, 0.01f}},
      {"photo_FI_SIGN_LIN_SS_0.2.bmp", {true, 0, true, false, 0.2f}},
      {"photo_FI_SLOPE_2.5_WPGW_SS_0_KOG_.bmp", {false, 2.5, false, true, 0.0f}},
  };
  for (const auto& [name, recipe] : results) {
    SCOPED_TRACE(name);
    const testing::DecodedBmp saved = testing::DecodeBmp24(testing::ReadFile(dir / name));
    ASSERT_EQ(saved.width, width);
    ASSERT_EQ(saved.height, height);
    const std::vector<Bgr> expected = ExpectedResult(pixels, width, height, recipe);
    for (std::size_t i = 0; i < expected.size(); ++i)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(saved.pixels[i][c], expected[i][c]) << "pixel " << i << " channel " << c;
  }
}

// A run that saved several images says after its count how long they took and how many
// that makes an hour; one saved image, or images skipped, make no rate.
TEST(CliEndToEnd, ARunThatSavedSeveralImagesEndsWithItsRate) {
  testing::TempDir dir;
  const std::string first = (dir / "first.bmp").string();
  const std::string second = (dir / "second.bmp").string();
  testing::WriteFile(first, testing::HandMadeBmp24(9, 7, testing::PhotoLikePixels(9, 7, 1)));
  testing::WriteFile(second, testing::HandMadeBmp24(7, 9, testing::PhotoLikePixels(7, 9, 2)));
  const std::regex rate("\n[0-9]+ images saved in [0-9]{2}:[0-9]{2}:[0-9]{2}: [0-9]+ images per hour\\.\n");
  // Ties the rate to its place, directly between the count and the closing line.
  const std::regex after_count("passed over 0\\.\n2 images saved in [^\n]+\nDone\\.\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool rate;
  };
  // The order matters: the last case finds results to skip only because the earlier ones saved
  // them in the same directory.
  for (const Case& c : {Case{"two saved", {first, second}, true}, Case{"one saved", {first}, false},
                        Case{"two skipped", {"--skip-existing", first, second}, false}}) {
    SCOPED_TRACE(c.what);
    const testing::ChildOutcome run = testing::RunCli(c.arguments);
    ASSERT_EQ(run.exit_code, 0) << testing::Describe(run);
    EXPECT_EQ(std::regex_search(run.out, rate), c.rate) << run.out;
    if (c.rate) {
      EXPECT_TRUE(std::regex_search(run.out, after_count)) << run.out;
    }
  }
}

TEST(CliEndToEnd, ResultNamesUseTheLocaleDecimalSeparator) {
  testing::TempDir dir;
  testing::WriteFile(dir / "lake.bmp", testing::HandMadeBmp24(2, 2, testing::PhotoLikePixels(2, 2, 1)));
  testing::CliOptions german;
  german.locale = "de_DE.UTF-8";
  // The default alfa of 0.01 must appear in the name as 0,01.
  const testing::ChildOutcome run = testing::RunCli({"--quiet", (dir / "lake.bmp").string()}, german);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "lake_FI_SLOPE_5_WPGW_SS_0,01.bmp"));
}

TEST(CliEndToEnd, ExitCodesForUsageErrorsAndFailedJobs) {
  testing::TempDir dir;
  // Nothing creates x.bmp, so code 2 rather than 1 shows that the bad option is what ended the
  // run.
  const testing::ChildOutcome usage = testing::RunCli({"--slope", "0", "x.bmp"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("--slope"), std::string::npos) << usage.err;
  EXPECT_EQ(testing::RunCli({}).exit_code, 2);

  const testing::ChildOutcome missing = testing::RunCli({(dir / "missing.bmp").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("missing.bmp"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out.find("Done."), std::string::npos);

  const testing::ChildOutcome help = testing::RunCli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--subsample"), std::string::npos);

  // Short options are options, not images; an unknown one is a usage error naming it.
  for (const char* option : {"-h", "-V"}) EXPECT_EQ(testing::RunCli({option}).exit_code, 0) << option;
  const testing::ChildOutcome unknown = testing::RunCli({"-x", (dir / "missing.bmp").string()});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("-x"), std::string::npos) << unknown.err;
}

TEST(CliEndToEnd, VersionNamesTheEnginesAndTheSimdTarget) {
  const testing::ChildOutcome version = testing::RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(version.out.rfind("Orvex v. ", 0), 0u) << version.out;
  for (const char* part : {"exact", "spectral", "reference", "grid", "SIMD target: "})
    EXPECT_NE(version.out.find(part), std::string::npos) << version.out;
}

}  // namespace
}  // namespace orvex
