#include "appearance/engine_choice.h"

#include <optional>

#include "appearance/grid_engine.h"

namespace orvex {
namespace {

AppearanceEngine Resolve(AppearanceEngine requested, int width, int height,
                         const std::optional<int>& grid_cell) {
  if (requested != AppearanceEngine::Auto) return requested;
  const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
  if (pixels >= kGridCrossoverPixels && grid_cell) return AppearanceEngine::Grid;
  return pixels >= kSpectralCrossoverPixels ? AppearanceEngine::Spectral : AppearanceEngine::Exact;
}

bool Decided(AppearanceEngine requested, int width, int height) {
  return requested != AppearanceEngine::Auto ||
         static_cast<long long>(width) * static_cast<long long>(height) < kGridCrossoverPixels;
}

}  // namespace

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height,
                                         float alfa) {
  if (Decided(requested, width, height)) return Resolve(requested, width, height, std::nullopt);
  return Resolve(requested, width, height, GridCellForAlfa(width, height, alfa));
}

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height,
                                         const DistanceTable& weights) {
  if (Decided(requested, width, height)) return Resolve(requested, width, height, std::nullopt);
  return Resolve(requested, width, height, GridCellForWeights(weights, width, height));
}

}  // namespace orvex
