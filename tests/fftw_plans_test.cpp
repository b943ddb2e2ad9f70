#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "appearance/distance_table.h"
#include "appearance/level_convolution.h"
#include "appearance/spectral_engine.h"
#include "appearance/spectral_geometry.h"

namespace orvex {
namespace {

// FFTW's algorithms ("solvers") that execute without allocating, read from FFTW 3.3's
// sources: they call codelets on the arrays they are handed, or split the transform
// into children, or loop over them; the twiddle factors are made with the plan. Any
// other solver fails the test until its source says the same. Among those that do
// allocate: the buffered solvers (dft-buffered, rdft-buffered, rdft2-buffered) and
// Bluestein's and Rader's algorithms at every execution, and so do the in-place
// transposes of non-square matrices (rdft-transpose-cut, -gcd, -toms513) and the cosine
// transforms (redft00e-r2hc-pad and its kin); the generic solvers and the "directbuf"
// variants take a scratch from the stack, or above 64 KiB from the heap.
const std::set<std::string> kAllocationFreeSolvers = {
    // complex transforms: codelets, Cooley-Tukey steps, loops, nothing to do
    "dft-direct", "dft-ct-dit", "dft-ct-dif", "dftw-direct", "dftw-directsq", "dft-vrank>=1",
    "dft-nop",
    // real-to-complex and back: the same, with the codelets of real data
    "rdft2-vrank>=1", "rdft2-ct-dit", "rdft2-ct-dif", "hc2c-direct", "rdft2-r2hc-direct",
    "rdft2-r2hc01-direct", "rdft2-hc2r-direct", "rdft2-hc2r10-direct", "rdft2-nop",
};

bool IsNumber(const std::string& part) {
  return !part.empty() && std::isdigit(static_cast<unsigned char>(part[0]));
}

// The solver names in FFTW's text of a plan. Each node reads "(name-parameters ...", the
// name made of dash-separated words, the parameters starting with a digit, an "x" and a
// digit (a vector length) or after a slash: "(dft-ct-dit/5", "(dftw-direct-5/16",
// "(rdft2-vrank>=1-x16/1", "(dft-buffered-25-x8/8-5", "(rdft-rank0-tiledbuf/2-x8-x25".
std::vector<std::string> SolverNames(const std::string& plan) {
  std::vector<std::string> names;
  for (std::size_t open = plan.find('('); open != std::string::npos;
       open = plan.find('(', open + 1)) {
    const std::size_t end = plan.find_first_of(" \n\t()\"", open + 1);
    const std::string token =
        plan.substr(open + 1, end == std::string::npos ? end : end - open - 1);
    std::string name;
    std::size_t start = 0;
    while (start < token.size()) {
      const std::size_t dash = token.find('-', start);
      std::string part = token.substr(start, dash == std::string::npos ? dash : dash - start);
      const bool vector_length = part.size() > 1 && part[0] == 'x' && IsNumber(part.substr(1));
      if (IsNumber(part) || vector_length) break;
      const std::size_t slash = part.find('/');
      if (slash != std::string::npos) part.resize(slash);
      name += (name.empty() ? "" : "-") + part;
      if (slash != std::string::npos || dash == std::string::npos) break;
      start = dash + 1;
    }
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

TEST(FftwPlanText, NamesEverySolverOfAPlan) {
  const std::string plan =
      "(rdft2-vrank>=1-x16/1\n  (rdft2-ct-dif/16\n    (hc2c-direct-16/120/0 \"hc2cbdftv_16_avx\"\n"
      "      (rdft2-hc2r-direct-16 \"r2cb_16\")\n      (rdft2-nop))\n"
      "    (dft-buffered-25-x8/8-5\n      (dft-direct-25-x8 \"n1bv_25_avx\")\n"
      "      (dft-r2hc-1\n        (rdft-rank0-tiledbuf/2-x8-x25))\n      (dft-nop))))";
  EXPECT_EQ(SolverNames(plan),
            (std::vector<std::string>{"rdft2-vrank>=1", "rdft2-ct-dif", "hc2c-direct",
                                      "rdft2-hc2r-direct", "rdft2-nop", "dft-buffered",
                                      "dft-direct", "dft-r2hc", "rdft-rank0-tiledbuf", "dft-nop"}));
  EXPECT_EQ(SolverNames("(dftw-directbuf/18-14/24 \"t1_14\")"),
            std::vector<std::string>{"dftw-directbuf"});
  EXPECT_EQ(SolverNames("(dft-bluestein-401/810\n  (dft-ct-dit/9))"),
            (std::vector<std::string>{"dft-bluestein", "dft-ct-dit"}));
}

// Every even length made of the factors 2, 3, 5 and 7 up to `largest`: all the padded
// lengths the engine can choose.
std::vector<int> EvenFastLengths(int largest) {
  std::vector<int> lengths;
  for (int n = 2; n <= largest; n += 2)
    if (EvenFastFftLength(n) == n) lengths.push_back(n);
  return lengths;
}

template <typename Real>
void ExpectAllocationFreePlans(const SpectralGeometry& g, bool measure_x) {
  // The kernel takes the weights up to its reach only.
  DistanceTable weights(g.reach_x + 1, g.reach_y + 1);
  FillDistanceTable(kDistanceSurroundSilentSurround, 0.0f, weights);
  typename LevelConvolution<Real>::Workspace space(g);
  const LevelConvolution<Real> convolution(g, weights, measure_x, space);
  for (const auto& description : convolution.plan_descriptions()) {
    const std::vector<std::string> solvers = SolverNames(description.plan);
    ASSERT_FALSE(solvers.empty()) << description.transform << ": " << description.plan;
    std::set<std::string> suspects;
    for (const std::string& solver : solvers)
      if (!kAllocationFreeSolvers.contains(solver)) suspects.insert(solver);
    std::string names;
    for (const std::string& solver : suspects) names += " " + solver;
    EXPECT_TRUE(suspects.empty()) << (sizeof(Real) == 4 ? "single" : "double") << " precision, "
                                  << g.width << " x " << g.height << " padded to " << g.padded_x
                                  << " x " << g.padded_y << (measure_x ? ", measured" : "") << ", "
                                  << description.transform
                                  << ": not known to execute without allocating:" << names << "\n"
                                  << description.plan;
  }
}

// The plans along x depend on padded_x alone, those along y on padded_y alone: every
// length is tried in both directions, the other one as short as can be. Images one pixel
// shorter than the length, with weights reaching one pixel, are padded to exactly it.
TEST(FftwPlans, EveryPlanOfEveryPaddedLengthExecutesWithoutAllocating) {
  for (int length : EvenFastLengths(16384)) {
    const SpectralGeometry along_x = MakeSpectralGeometry(length - 1, 1, 1, 0);
    const SpectralGeometry along_y = MakeSpectralGeometry(1, length - 1, 0, 1);
    ASSERT_EQ(along_x.padded_x, length);
    ASSERT_EQ(along_y.padded_y, length);
    for (const SpectralGeometry& g : {along_x, along_y}) {
      ExpectAllocationFreePlans<float>(g, false);
      ExpectAllocationFreePlans<double>(g, false);
    }
    if (HasFailure()) return;
  }
}

// The geometries of real passes, photo-sized and awkward ones (a single column or row,
// lengths with 7^3 in them), the larger ones with the passes along x measured as a long
// job measures them.
TEST(FftwPlans, ThePlansOfRealPassesExecuteWithoutAllocating) {
  struct Case {
    int width;
    int height;
    float alfa;
    bool measure_x;
  };
  for (const Case& c :
       {Case{300, 200, 0.01f, false}, Case{1, 70, 0.01f, false}, Case{70, 1, 0.0f, false},
        Case{97, 61, 0.0f, false}, Case{343, 1029, 0.0f, false}, Case{1000, 1000, 0.01f, true},
        Case{4000, 3000, 0.01f, true}, Case{686, 147, 0.0f, true}}) {
    DistanceTable weights(c.width, c.height);
    FillDistanceTable(kDistanceSurroundSilentSurround, c.alfa, weights);
    const SpectralGeometry g = SpectralGeometryFor(weights, c.width, c.height, Shape::Slope, 0.2f);
    ExpectAllocationFreePlans<float>(g, c.measure_x);
    if (!c.measure_x) ExpectAllocationFreePlans<double>(g, false);
  }
}

}  // namespace
}  // namespace orvex
