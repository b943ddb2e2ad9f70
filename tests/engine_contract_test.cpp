// The contract every comparison engine keeps (docs/ARCHITECTURE.md, "The comparison
// engines"), held for every row of the engine table: a new engine is held to it by adding
// its row there. What is one engine's own (the exact engine on every SIMD target and its
// bit patterns, the spectral engine against the definition summed in double, the grid's
// steps and cell size) is in that engine's files.
#include "appearance/engine_table.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "agreement_cases.h"
#include "appearance/engine_choice.h"
#include "engine/image_job.h"
#include "engine/job_runner.h"
#include "engine_pass.h"
#include "engine_row_names.h"
#include "listed_jobs.h"
#include "recording_observer.h"
#include "sanitizer.h"
#include "scaling/mean_gray.h"
#include "test_images.h"

namespace orvex {
namespace {

using testing::AgreementCase;
using testing::BitIdentical;
using testing::PassOutput;
using testing::RunEngine;
using testing::RunPass;
using testing::Weights;

std::string RowName(const EngineRow& row) { return std::string(row.name); }

// Where the pair loop is the measure (the progress lines, what a pass writes), a row is
// held to the reference engine; the reference itself to the exact engine, its twin bit
// for bit.
AppearanceEngine PairLoopTwin(AppearanceEngine engine) {
  return engine == AppearanceEngine::Reference ? AppearanceEngine::Exact : AppearanceEngine::Reference;
}

// Whether `row` takes the pass, so that what follows tests the row's own engine and not
// the one a refused pass would go to.
::testing::AssertionResult Takes(const EngineRow& row, const FloatPlaneSet& input, const DistanceTable& weights,
                                 int width, int height, Shape shape, float inverse_slope) {
  const std::string refusal = row.refusal(ScannedPassFacts(input, weights, width, height, shape, inverse_slope));
  if (refusal.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the " << row.name << " engine does not take this pass: " << refusal;
}

bool Logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

template <typename Case>
std::string RowAndCaseName(const ::testing::TestParamInfo<std::tuple<EngineRow, Case>>& info) {
  return RowName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// ---------------------------------------------------------------- progress lines

struct ProgressCase {
  const char* name;
  int width;
  int height;
  Shape shape;
  bool uniform;  // one level per channel: no convolution needed, and every value zero
};

// Widths below 20 (a line per column), 20 and 21 where a twentieth of the columns is one,
// 100 and 130 (the worked examples of reference_engine_test.cpp), and a picture with one
// level per channel. Alfa 0.001: weights far-reaching enough for the grid to take
// pictures this narrow; narrower ones, which it refuses, are among the refusal cases
// below, where the engines that take them are held to the same lines.
const ProgressCase kProgressCases[] = {
    {"width9", 9, 300, Shape::Slope, false},    {"width19", 19, 150, Shape::Sign, false},
    {"width20", 20, 120, Shape::Slope, false},  {"width21", 21, 120, Shape::Sign, false},
    {"width100", 100, 24, Shape::Slope, false}, {"width130", 130, 20, Shape::Sign, false},
    {"uniform40x40", 40, 40, Shape::Slope, true},
};

class EngineProgress : public ::testing::TestWithParam<std::tuple<EngineRow, ProgressCase>> {};

TEST_P(EngineProgress, WritesThePairLoopsLinesInItsPlaces) {
  const auto& [row, c] = GetParam();
  const FloatPlaneSet input = testing::ProgressCaseInput(c.width, c.height, c.uniform);
  const DistanceTable weights = Weights(c.width, c.height, 0.001f);
  const float x = c.shape == Shape::Slope ? 0.2f : 0.0f;
  ASSERT_TRUE(Takes(row, input, weights, c.width, c.height, c.shape, x));
  const PassOutput own = RunEngine(row.engine, input, c.shape, x, weights, 2);
  const PassOutput twin = RunEngine(PairLoopTwin(row.engine), input, c.shape, x, weights, 2);
  EXPECT_EQ(own.log, twin.log);
  if (c.uniform) testing::ExpectAllZero(own.appearance);
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineProgress,
                         ::testing::Combine(::testing::ValuesIn(EngineRows()), ::testing::ValuesIn(kProgressCases)),
                         RowAndCaseName<ProgressCase>);

// ---------------------------------------------------------------- cancellation

// Records the log and cancels at `line`, from the thread that reports the progress,
// while the workers still have columns or convolutions ahead of them.
class CancelAtLine final : public LogSink {
 public:
  CancelAtLine(std::string line, CancellationToken& cancel) : line_(std::move(line)), cancel_(cancel) {}
  void LogMessage(std::string_view line) override {
    lines.emplace_back(line);
    if (line == line_) cancel_.Cancel();
  }
  std::vector<std::string> lines;

 private:
  std::string line_;
  CancellationToken& cancel_;
};

struct CancelCase {
  const char* name;
  const char* line;  // nullptr: cancelled before the pass starts
  int threads;
};

// Before the pass, at its first line, as its columns start, and in the middle.
const CancelCase kCancelCases[] = {
    {"before_the_pass_1_thread", nullptr, 1},     {"before_the_pass_2_threads", nullptr, 2},
    {"at_the_first_line_1_thread", "Calculating visual appearance...", 1},
    {"at_the_first_line_2_threads", "Calculating visual appearance...", 2},
    {"at_0_percent_1_thread", "0%", 1},           {"at_0_percent_2_threads", "0%", 2},
    {"at_5_percent_1_thread", "5%", 1},           {"at_5_percent_2_threads", "5%", 2},
    {"at_50_percent_1_thread", "50%", 1},         {"at_50_percent_2_threads", "50%", 2},
};

struct PictureSize {
  int width;
  int height;
};

// A picture on which the engine's pass lasts a few tenths of a second in a Release
// build, so that a cancellation at its middle comes before its end: the lines come from
// the thread that reports, every few milliseconds, and on a shorter pass the workers may
// be done before the line is written. The pair loops cost N^2, the others about N log N
// or N. Widths are multiples of 20, so that "5%" and "50%" are among the lines. An engine
// not named takes the exact engine's size. Under the sanitizers the exact engine's vector
// loops run about thirty times slower, and its pass over a sixteenth of the pixels lasts
// longer there than over all of them in a Release build.
PictureSize LastingPicture(AppearanceEngine engine) {
  switch (engine) {
    case AppearanceEngine::Reference: return {100, 50};
    case AppearanceEngine::Spectral: return {240, 160};
    case AppearanceEngine::Grid: return {1000, 800};
    default: return testing::kAddressSanitizer ? PictureSize{100, 75} : PictureSize{200, 150};
  }
}

class EngineCancellation : public ::testing::TestWithParam<std::tuple<EngineRow, CancelCase>> {};

TEST_P(EngineCancellation, StopsWithoutWritingTheEnd) {
  const auto& [row, c] = GetParam();
  const auto [width, height] = LastingPicture(row.engine);
  const FloatPlaneSet input = testing::RandomPlanes(width, height, 4);
  const DistanceTable weights = Weights(width, height, 0.01f);
  ASSERT_TRUE(Takes(row, input, weights, width, height, Shape::Slope, 0.2f));
  CancellationToken cancel;
  if (!c.line) cancel.Cancel();
  CancelAtLine log(c.line ? c.line : "", cancel);
  FloatPlaneSet output(width, height);
  EXPECT_FALSE(row.run(input, output, width, height, Shape::Slope, 0.2f, weights, PassContext{log, cancel, c.threads}));
  if (c.line) {
    EXPECT_TRUE(Logged(log.lines, c.line)) << "the pass never reached the line it was to stop at";
  }
  EXPECT_FALSE(Logged(log.lines, "100%"));
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineCancellation,
                         ::testing::Combine(::testing::ValuesIn(EngineRows()), ::testing::ValuesIn(kCancelCases)),
                         RowAndCaseName<CancelCase>);

class EngineJob : public ::testing::TestWithParam<EngineRow> {};

// A job stopped half-way through the pass ends cancelled, having run the engine asked
// for, and leaves nothing beside its source: no result, no temporary file.
TEST_P(EngineJob, CancelledHalfWayLeavesNoFile) {
  const EngineRow& row = GetParam();
  const auto [width, height] = LastingPicture(row.engine);
  testing::TempDir dir;
  const std::filesystem::path source = dir / "photo.bmp";
  testing::WriteFile(source, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 3)));
  const ImageJob job = testing::DefaultJob(source);
  BatchSettings settings;
  settings.engine = row.engine;
  settings.threads = 2;
  CancellationToken cancel;
  testing::RecordingObserver observer;
  observer.on_line = [&](const std::string& line) {
    if (line == "50%") cancel.Cancel();
  };
  SystemClock clock;
  JobRunner runner(settings, observer, cancel, clock);
  const JobOutcome outcome = runner.Run(0, job);
  EXPECT_EQ(outcome.status, JobStatus::Cancelled) << outcome.message;
  EXPECT_EQ(outcome.engine, row.engine);
  EXPECT_TRUE(Logged(observer.lines, "50%"));
  EXPECT_FALSE(Logged(observer.lines, "100%"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"photo.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineJob, ::testing::ValuesIn(EngineRows()),
                         testing::RowTestName);

// ---------------------------------------------------------------- channels, threads, planes

class EnginePlanes : public ::testing::TestWithParam<EngineRow> {};

// Channels are computed apart: a uniform channel beside busy ones comes out zero, and
// changing one channel of the input changes that channel of the output only. The result
// is the same, bit for bit, on 1, 2 and 3 threads.
TEST_P(EnginePlanes, ChannelsApartAndTheSameOnEveryThreadCount) {
  const EngineRow& row = GetParam();
  FloatPlaneSet input = testing::RandomPlanes(60, 50, 8);
  for (float& v : input.channel(1).values()) v = 77.0f;
  const DistanceTable weights = Weights(60, 50, 0.01f);
  ASSERT_TRUE(Takes(row, input, weights, 60, 50, Shape::Slope, 0.2f));
  const PassOutput one_thread = RunEngine(row.engine, input, Shape::Slope, 0.2f, weights, 1);
  testing::ExpectAllZero(one_thread.appearance, {1});
  for (int threads : {2, 3})
    EXPECT_TRUE(BitIdentical(one_thread.appearance,
                             RunEngine(row.engine, input, Shape::Slope, 0.2f, weights, threads).appearance))
        << threads << " threads";

  for (float& v : input.channel(2).values()) v = 255.0f - v;
  const PassOutput changed = RunEngine(row.engine, input, Shape::Slope, 0.2f, weights, 2);
  testing::ExpectChannelsEqual(changed.appearance, one_thread.appearance, {0, 1});
  EXPECT_FALSE(BitIdentical(changed.appearance, one_thread.appearance)) << "the changed channel came out the same";
}

// The pass may run on the first columns and rows of larger plane sets, with the weights
// of the larger size, as a sub-sampled job does: what lies outside is neither read into
// the sums nor written.
TEST_P(EnginePlanes, WorksOnTheCornerOfLargerPlanes) {
  const EngineRow& row = GetParam();
  constexpr int kWidth = 70;
  constexpr int kHeight = 60;
  const FloatPlaneSet large = testing::RandomPlanes(100, 80, 21);
  FloatPlaneSet corner(kWidth, kHeight);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y) corner.at(c, x, y) = large.at(c, x, y);
  const DistanceTable large_weights = Weights(100, 80, 0.01f);
  const DistanceTable weights = Weights(kWidth, kHeight, 0.01f);
  for (Shape shape : {Shape::Sign, Shape::Slope}) {
    SCOPED_TRACE(shape == Shape::Sign ? "Sign" : "Slope");
    const float x = shape == Shape::Slope ? 0.2f : 0.0f;
    ASSERT_TRUE(Takes(row, large, large_weights, kWidth, kHeight, shape, x));
    const PassOutput inside = RunEngine(row.engine, large, kWidth, kHeight, shape, x, large_weights, 2);
    const PassOutput alone = RunEngine(row.engine, corner, shape, x, weights, 2);
    FloatPlaneSet expected(100, 80);
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) expected.at(c, x, y) = alone.appearance.at(c, x, y);
    EXPECT_TRUE(BitIdentical(expected, inside.appearance));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EnginePlanes, ::testing::ValuesIn(EngineRows()),
                         testing::RowTestName);

// ---------------------------------------------------------------- names

class EngineName : public ::testing::TestWithParam<EngineRow> {};

TEST_P(EngineName, ParsesToItsRowAndBack) {
  const EngineRow& row = GetParam();
  EXPECT_EQ(ParseAppearanceEngine(row.name), row.engine);
  EXPECT_EQ(AppearanceEngineName(row.engine), row.name);
  EXPECT_EQ(RowOf(row.engine).name, row.name);
  EXPECT_NE(AppearanceEngineNames(" ").find(std::string(" ") + RowName(row)), std::string::npos);
  for (const EngineRow& other : EngineRows()) {
    if (other.engine != row.engine) {
      EXPECT_NE(other.name, row.name) << "two rows of one name";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineName, ::testing::ValuesIn(EngineRows()),
                         testing::RowTestName);

// `auto` is a name but no row of its own; a name of no row is no engine.
TEST(EngineNames, AutoIsANameButNoRow) {
  EXPECT_EQ(ParseAppearanceEngine("auto"), AppearanceEngine::Auto);
  EXPECT_EQ(AppearanceEngineName(AppearanceEngine::Auto), "auto");
  EXPECT_EQ(AppearanceEngineNames(", ").rfind("auto", 0), 0u);
  EXPECT_THROW((void)RowOf(AppearanceEngine::Auto), std::invalid_argument);
  for (const char* unknown : {"", "Exact", "fast", "auto "}) EXPECT_EQ(ParseAppearanceEngine(unknown), std::nullopt);
}

// ---------------------------------------------------------------- passes an engine refuses

// A pass, at Slope 5, of a kind some engine may refuse.
struct RefusalPass {
  FloatPlaneSet input;
  DistanceTable weights;
  int width;
  int height;
};

RefusalPass WholeLevels(float alfa, int width = 60, int height = 50) {
  return {testing::RandomPlanes(width, height, 6), Weights(width, height, alfa), width, height};
}

struct RefusalCase {
  const char* name;
  RefusalPass (*make)();
  // The engines that do not take the pass; every other row must take it.
  std::vector<AppearanceEngine> refused_by;
};

const RefusalCase kRefusalCases[] = {
    {"whole_levels_alfa0_01", [] { return WholeLevels(0.01f); }, {}},
    // Weights too short-ranged, or pictures too narrow, for any cell of the grid to keep
    // within a level.
    {"whole_levels_alfa0_2", [] { return WholeLevels(0.2f); }, {AppearanceEngine::Grid}},
    {"one_column", [] { return WholeLevels(0.01f, 1, 70); }, {AppearanceEngine::Grid}},
    {"five_columns", [] { return WholeLevels(0.001f, 5, 40); }, {AppearanceEngine::Grid}},
    {"fractions",
     [] { return RefusalPass{testing::RandomPlanes(60, 50, 6, false), Weights(60, 50, 0.01f), 60, 50}; },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
    {"a_value_of_256",
     [] {
       RefusalPass pass = WholeLevels(0.01f);
       pass.input.at(1, 3, 4) = 256.0f;
       return pass;
     },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
    {"a_negative_value",
     [] {
       RefusalPass pass = WholeLevels(0.01f);
       pass.input.at(2, 0, 0) = -1.0f;
       return pass;
     },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
    {"a_negative_weight",
     [] {
       RefusalPass pass = WholeLevels(0.01f);
       pass.weights.at(7, 3) = -0.5f;
       return pass;
     },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
    // Finite, but its saturated response overflows.
    {"a_huge_weight",
     [] {
       RefusalPass pass = WholeLevels(0.01f);
       pass.weights.at(2, 9) = 1e38f;
       return pass;
     },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
    // No rows: no pair at all, but every column still reports.
    {"no_rows", [] { return RefusalPass{FloatPlaneSet(30, 0), DistanceTable(30, 0), 30, 0}; },
     {AppearanceEngine::Spectral, AppearanceEngine::Grid}},
};

class EngineRefusal : public ::testing::TestWithParam<std::tuple<EngineRow, RefusalCase>> {};

// The engine is decided once, before the pass: a named engine that takes the pass stays
// itself; one that does not is resolved to the engine its row names for what it refuses,
// whose result and lines the job gets; and handed such a pass anyway, the engine says so
// rather than computing something else.
TEST_P(EngineRefusal, APassRefusedGoesToTheRowsOtherwise) {
  const auto& [row, c] = GetParam();
  const RefusalPass pass = c.make();
  const PassFacts facts = ScannedPassFacts(pass.input, pass.weights, pass.width, pass.height, Shape::Slope, 0.2f);
  const bool refuses = std::find(c.refused_by.begin(), c.refused_by.end(), row.engine) != c.refused_by.end();
  const std::string refusal = row.refusal(facts);
  ASSERT_EQ(refusal.empty(), !refuses) << (refusal.empty() ? "takes the pass" : refusal)
                                       << ": the case's refused_by says which engines refuse it";
  const AppearanceEngine resolved = ResolveAppearanceEngine(row.engine, facts);
  if (!refuses) {
    EXPECT_EQ(resolved, row.engine);
    EXPECT_EQ(EngineSubstitutionNote(row.engine, resolved, facts), "");
    const PassOutput own = RunEngine(row.engine, pass.input, pass.width, pass.height, Shape::Slope, 0.2f,
                                     pass.weights, 2);
    EXPECT_EQ(own.log, RunEngine(PairLoopTwin(row.engine), pass.input, pass.width, pass.height, Shape::Slope,
                                 0.2f, pass.weights, 2)
                           .log);
    return;
  }
  EXPECT_NE(resolved, row.engine);
  EXPECT_EQ(resolved, ResolveAppearanceEngine(row.otherwise, facts));
  EXPECT_NE(EngineSubstitutionNote(row.engine, resolved, facts).find(refusal), std::string::npos);
  FloatPlaneSet output(pass.input.width(), pass.input.height());
  NullLogSink quiet;
  CancellationToken cancel;
  EXPECT_THROW((void)row.run(pass.input, output, pass.width, pass.height, Shape::Slope, 0.2f, pass.weights,
                             PassContext{quiet, cancel, 2}),
               std::logic_error);
  const PassOutput asked =
      RunPass(row.engine, pass.input, pass.width, pass.height, Shape::Slope, 0.2f, pass.weights, 2);
  const PassOutput computing =
      RunEngine(resolved, pass.input, pass.width, pass.height, Shape::Slope, 0.2f, pass.weights, 2);
  EXPECT_TRUE(BitIdentical(computing.appearance, asked.appearance));
  EXPECT_EQ(asked.log, computing.log);
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineRefusal,
                         ::testing::Combine(::testing::ValuesIn(EngineRows()), ::testing::ValuesIn(kRefusalCases)),
                         RowAndCaseName<RefusalCase>);

// ---------------------------------------------------------------- agreement

// The engine a row's results are held to on a case: the exact engine up to 128 x 128
// pixels and the spectral one beyond (which spectral_engine_test.cpp holds to the
// definition summed in double); the exact engine to the reference, bit for bit. None
// for the reference, the measure itself, which the exact engine's row holds the two
// together; and none where no other engine is there to hold a row to at that size: the
// pair loops, which take minutes there, and the spectral engine itself.
std::optional<AppearanceEngine> HeldTo(const EngineRow& row, const AgreementCase& c) {
  if (row.engine == AppearanceEngine::Reference) return std::nullopt;
  if (static_cast<long long>(c.width) * c.height <= testing::kLargestExactComparison)
    return row.engine == AppearanceEngine::Exact ? AppearanceEngine::Reference : AppearanceEngine::Exact;
  if (row.engine == AppearanceEngine::Exact || row.engine == AppearanceEngine::Spectral) return std::nullopt;
  return AppearanceEngine::Spectral;
}

// The grid engine's shares one level off as measured, where the case has them.
std::optional<testing::SharesOneLevelOff> MeasuredShares(const EngineRow& row, const AgreementCase& c) {
  return row.engine == AppearanceEngine::Grid ? c.grid_measured : std::nullopt;
}

// Every row with every case it takes by the case's own facts, and with every case that
// states its measured shares for it: a row that stopped taking such a case fails below
// instead of dropping out of the table.
std::vector<std::tuple<EngineRow, AgreementCase>> AgreementParameters() {
  std::vector<std::tuple<EngineRow, AgreementCase>> parameters;
  for (const EngineRow& row : EngineRows())
    for (const AgreementCase& c : testing::AgreementCases()) {
      const PassFacts facts = JobPassFacts(c.width, c.height, c.shape, testing::InverseSlopeOf(c), c.alfa);
      if ((row.refusal(facts).empty() || MeasuredShares(row, c)) && HeldTo(row, c))
        parameters.emplace_back(row, c);
    }
  return parameters;
}

// Twice the share measured, and at least one channel: a share measured as zero would
// otherwise fail wherever the transforms round one value the other way.
double ShareBound(double measured_percent, const AgreementCase& c) {
  return std::max(2 * measured_percent, 100.0 / (3.0 * c.width * c.height));
}

class EngineAgreement : public ::testing::TestWithParam<std::tuple<EngineRow, AgreementCase>> {};

// Every channel of the result within one level of the engine the row is held to, under
// linear scaling and under WP+GW with the default gray and with the picture's own; the
// share of channels one level off is printed, and where the case states the row's
// measured shares, held to twice those.
TEST_P(EngineAgreement, EveryChannelWithinOneLevel) {
  const auto& [row, c] = GetParam();
  const FloatPlaneSet input = testing::PictureOf(c);
  const DistanceTable weights = Weights(c.width, c.height, c.alfa);
  const float x = testing::InverseSlopeOf(c);
  const PassFacts facts = ScannedPassFacts(input, weights, c.width, c.height, c.shape, x);
  ASSERT_EQ(AppearanceEngineName(ResolveAppearanceEngine(row.engine, facts)), row.name)
      << "the pass would go to another engine, whose agreement is not the row's";
  const AppearanceEngine held_to = *HeldTo(row, c);
  const PassOutput own = RunEngine(row.engine, input, c.shape, x, weights, c.threads);
  const PassOutput other = RunEngine(held_to, input, c.shape, x, weights, 0);
  if (held_to == AppearanceEngine::Reference) {
    EXPECT_TRUE(BitIdentical(other.appearance, own.appearance));
    return;
  }

  const std::optional<testing::SharesOneLevelOff> measured = MeasuredShares(row, c);
  const MeanGray own_gray = ChannelMeanGray(input, c.width, c.height);
  struct Scaled {
    const char* name;
    Scaling scaling;
    MeanGray gray;
    double measured;
  };
  const Scaled scalings[] = {
      {"linear", Scaling::Linear, kDefaultMeanGray, measured ? measured->linear : 0},
      {"wpgw", Scaling::WPGW, kDefaultMeanGray, measured ? measured->wpgw : 0},
      {"wpgw, gray kept", Scaling::WPGW, own_gray, measured ? measured->wpgw_own_gray : 0},
  };
  std::cout << "  " << c.name << " (" << row.name << " against " << AppearanceEngineName(held_to)
            << "): channels one level off, %:";
  for (const Scaled& s : scalings) {
    const testing::ResultDifference d = testing::CompareResults(own.appearance, other.appearance, s.scaling, s.gray);
    std::cout << " " << s.name << " " << 100.0 * d.share << ";";
    EXPECT_LE(d.largest, 1) << s.name;
    if (measured) {
      EXPECT_LE(100.0 * d.share, ShareBound(s.measured, c)) << s.name << ": measured " << s.measured << " %";
    }
  }
  std::cout << "\n";
  if (row.engine == AppearanceEngine::Grid) {
    EXPECT_TRUE(measured) << "a case the grid engine takes states the shares it was measured at";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineAgreement, ::testing::ValuesIn(AgreementParameters()),
                         RowAndCaseName<AgreementCase>);

}  // namespace
}  // namespace orvex
