/*
 * Holds the constant table of engines and the lookups over it. Each row ties an engine's names to
 * its refusal test, substitute, `auto` threshold and rank, entry point and memory estimate, so
 * callers can work through the row without a switch on the engine. `auto` has no row, which is why
 * the name functions handle it before searching.
 */
#include "appearance/engine_table.h"

#include <array>
#include <stdexcept>

#include "appearance/engine_choice.h"
#include "appearance/exact_engine.h"
#include "appearance/grid_engine.h"
#include "appearance/reference_engine.h"
#include "appearance/spectral_engine.h"

namespace orvex {
namespace {

// An empty string means acceptance, so an engine using this never passes work to its substitute.
std::string TakesEveryPass(const PassFacts&) { return {}; }

// `auto` ranks the engines by speed where their contracts hold: the grid first, then the
// spectral engine; the crossovers where each starts to pay are argued in engine_choice.h.
constexpr std::array<EngineRow, 4> kRows{{
    {AppearanceEngine::Reference, "reference", "the pair loop as defined, single-threaded", TakesEveryPass,
     AppearanceEngine::Reference, std::nullopt, 0, ComputeVisualAppearanceReference,
     [](const PassFacts& f, int) { return ReferenceWorkingBytes(f.width, f.height, f.shape, f.inverse_slope); }},
    {AppearanceEngine::Exact, "exact", "on every core, the same result as reference", TakesEveryPass,
     AppearanceEngine::Exact, 0, 3, ComputeVisualAppearanceExact,
     [](const PassFacts& f, int) { return ExactWorkingBytes(f.width, f.height, f.shape); }},
    {AppearanceEngine::Spectral, "spectral", "by FFTs, for large images; equal up to rounding", SpectralRefusal,
     AppearanceEngine::Exact, kSpectralCrossoverPixels, 2,
     [](const FloatPlaneSet& input, FloatPlaneSet& output, int width, int height, Shape shape,
        float inverse_slope, const DistanceTable& weights, const PassContext& context) {
       // The lambda captures nothing, so it converts to the plain function pointer the row stores.
       return ComputeVisualAppearanceSpectral(input, output, width, height, shape, inverse_slope, weights, context);
     },
     [](const PassFacts& f, int threads) { return SpectralWorkingBytes(f.width, f.height, threads); }},
    {AppearanceEngine::Grid, "grid",
     "on a coarse grid of nodes, for large images with Alfa up to about 0.05; within one level of exact",
     GridRefusal, AppearanceEngine::Spectral, kGridCrossoverPixels, 1, ComputeVisualAppearanceGrid,
     GridWorkingBytesFor},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const EngineRow> EngineRows() { return kRows; }

// The reference points into the static table and may be kept. A value that matches no row ends in
// the exception, as `auto` does.
const EngineRow& RowOf(AppearanceEngine engine) {
  for (const EngineRow& row : kRows)
    if (row.engine == engine) return row;
  throw std::invalid_argument("\"auto\" is no engine of its own: resolve it first");
}

// The match is exact and case-sensitive; an unknown name gives nullopt rather than an exception.
std::optional<AppearanceEngine> ParseAppearanceEngine(std::string_view name) {
  if (name == "auto") return AppearanceEngine::Auto;
  for (const EngineRow& row : kRows)
    if (row.name == name) return row.engine;
  return std::nullopt;
}

std::string_view AppearanceEngineName(AppearanceEngine engine) {
  // The view refers to a string literal in either case, so it does not dangle.
  return engine == AppearanceEngine::Auto ? "auto" : RowOf(engine).name;
}

std::string AppearanceEngineNames(std::string_view separator) {
  std::string names = "auto";
  // The inner += returns names, so the separator goes before each row's name and none trails. With
  // ", " the result is "auto, reference, exact, spectral, grid".
  for (const EngineRow& row : kRows) (names += separator) += row.name;
  return names;
}

}  // namespace orvex
