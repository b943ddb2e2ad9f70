#include "appearance/visual_appearance.h"

#include "appearance/engine_choice.h"
#include "appearance/exact_engine.h"
#include "appearance/grid_engine.h"
#include "appearance/reference_engine.h"
#include "appearance/spectral_engine.h"

namespace orvex {

std::optional<AppearanceEngine> ParseAppearanceEngine(std::string_view name) {
  if (name == "reference") return AppearanceEngine::Reference;
  if (name == "exact") return AppearanceEngine::Exact;
  if (name == "spectral") return AppearanceEngine::Spectral;
  if (name == "grid") return AppearanceEngine::Grid;
  if (name == "auto") return AppearanceEngine::Auto;
  return std::nullopt;
}

std::string_view AppearanceEngineName(AppearanceEngine engine) {
  switch (engine) {
    case AppearanceEngine::Reference: return "reference";
    case AppearanceEngine::Exact: return "exact";
    case AppearanceEngine::Spectral: return "spectral";
    case AppearanceEngine::Grid: return "grid";
    case AppearanceEngine::Auto: return "auto";
  }
  return "?";
}

bool ComputeVisualAppearance(AppearanceEngine engine, const FloatPlaneSet& input,
                             FloatPlaneSet& output, int width, int height, Shape shape,
                             float inverse_slope, const DistanceTable& weights,
                             const PassContext& context) {
  switch (ResolveAppearanceEngine(engine, width, height, weights)) {
    case AppearanceEngine::Reference:
      return ComputeVisualAppearanceReference(input, output, width, height, shape, inverse_slope,
                                              weights, context);
    case AppearanceEngine::Exact:
      return ComputeVisualAppearanceExact(input, output, width, height, shape, inverse_slope,
                                          weights, context);
    case AppearanceEngine::Grid:
      return ComputeVisualAppearanceGrid(input, output, width, height, shape, inverse_slope,
                                         weights, context);
    case AppearanceEngine::Spectral:
    case AppearanceEngine::Auto:
      return ComputeVisualAppearanceSpectral(input, output, width, height, shape, inverse_slope,
                                             weights, context);
  }
  return false;
}

std::size_t AppearanceWorkingBytes(AppearanceEngine engine, int width, int height, Shape shape,
                                   float inverse_slope, float alfa, int threads) {
  switch (ResolveAppearanceEngine(engine, width, height, alfa)) {
    case AppearanceEngine::Reference: return ReferenceWorkingBytes(width, height, shape, inverse_slope);
    case AppearanceEngine::Exact: return ExactWorkingBytes(width, height, shape);
    case AppearanceEngine::Grid:
      return GridWorkingBytes(width, height, shape, inverse_slope, alfa, threads);
    case AppearanceEngine::Spectral:
    case AppearanceEngine::Auto:
      // A job's planes hold whole levels 0..255, which the spectral engine always takes
      // itself rather than handing them to the exact engine.
      return SpectralWorkingBytes(width, height, threads);
  }
  return 0;
}

void ClearAppearance(FloatPlaneSet& appearance, int width, int height) {
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      for (int c = 0; c < FloatPlaneSet::kChannels; ++c) appearance.at(c, x, y) = 0.0f;
}

}  // namespace orvex
