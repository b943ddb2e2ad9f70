#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "appearance/visual_appearance.h"

namespace orvex {

// One engine's pass: the signature every engine's entry point has.
using AppearancePass = bool (*)(const FloatPlaneSet& input, FloatPlaneSet& output, int width, int height,
                                Shape shape, float inverse_slope, const DistanceTable& weights,
                                const PassContext& context);

// Everything the program knows of an engine, in one place: the parser, the help, the
// version, the report, the memory estimate and the choice of `auto` read these rows. A
// new engine is its own code, a value of AppearanceEngine and a row here.
struct EngineRow {
  AppearanceEngine engine;
  std::string_view name;     // as --engine, the report and the messages name it
  std::string_view summary;  // for the help: how it computes, and how close it comes to exact
  // Why the engine does not take a pass with these facts (its contract would not hold
  // there, or it cannot compute it); empty where it takes it.
  std::string (*refusal)(const PassFacts& facts);
  // The engine that computes the passes this one refuses.
  AppearanceEngine otherwise;
  // From this many working pixels on, `auto` considers the engine, before the engines of
  // a larger rank; never when unset.
  std::optional<long long> auto_from_pixels;
  int auto_rank;
  AppearancePass run;
  // The most working memory a pass it takes holds besides its input and output, on
  // `threads` threads (0: every core).
  std::size_t (*working_bytes)(const PassFacts& facts, int threads);
};

// Every engine, in the order the program lists them.
std::span<const EngineRow> EngineRows();

// The row of an engine; `auto` has none (std::invalid_argument).
const EngineRow& RowOf(AppearanceEngine engine);

// A row's name, or "auto".
std::optional<AppearanceEngine> ParseAppearanceEngine(std::string_view name);
std::string_view AppearanceEngineName(AppearanceEngine engine);

// "auto" and every row's name, joined by `separator`.
std::string AppearanceEngineNames(std::string_view separator);

}  // namespace orvex
