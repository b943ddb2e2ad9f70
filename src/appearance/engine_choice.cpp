#include "appearance/engine_choice.h"

namespace orvex {

AppearanceEngine ResolveAppearanceEngine(AppearanceEngine requested, int width, int height) {
  if (requested != AppearanceEngine::Auto) return requested;
  const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
  return pixels >= kSpectralCrossoverPixels ? AppearanceEngine::Spectral : AppearanceEngine::Exact;
}

}  // namespace orvex
