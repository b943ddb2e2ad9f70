/*
 * Works out from sizes alone, with no pixel read, the job a fast view runs and the memory it
 * needs; FastViewMemory takes what FastViewOf returns.
 */
#include "engine/fast_view.h"

#include <algorithm>

#include "io/picture.h"
#include "io/picture_reduce.h"

namespace orvex {

FastView FastViewOf(const ImageJob& job, int width, int height, int longest_side) {
  FastView view;
  const int side = std::max(1, longest_side);
  view.reduction = ReductionFactor(width, height, side, side);
  // Rounded up, so that a partial block at the edge still gives a pixel: a width of 4001 at
  // reduction 4 gives 4004 / 4 = 1001.
  view.width = (width + view.reduction - 1) / view.reduction;
  view.height = (height + view.reduction - 1) / view.reduction;
  view.job = job;
  view.job.Alfa = job.Alfa * static_cast<float>(view.reduction);
  // The division rounds down: factor 8 at reduction 3 becomes 2, and at reduction 16 it would be 0
  // without the max.
  if (job.SubsetMode == SubsetMode::Subsampled) view.job.SubFactor = std::max(1, job.SubFactor / view.reduction);
  return view;
}

JobMemory FastViewMemory(const FastView& view, int threads) {
  JobMemory need = EstimateJobMemory(view.job, view.width, view.height, AppearanceEngine::Auto, threads);
  // The job's estimate counts its source once it is released; the preview keeps its
  // reduced copy for the views to come.
  need.planes += Picture::BytesFor(view.width, view.height);
  return need;
}

std::size_t SourceDecodingBytes(const PictureReader& reader) {
  if (reader.format() != PictureFormat::Bmp) return reader.DecodingBytes();
  return 4 * static_cast<std::size_t>(reader.width()) * static_cast<std::size_t>(reader.height());
}

}  // namespace orvex
