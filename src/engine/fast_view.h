#pragma once

#include <cstddef>

#include "engine/image_job.h"
#include "engine/memory_estimate.h"
#include "io/picture_file.h"

namespace orvex {

// The job SettingsPreview::Fast runs for `job` on a width x height photo whose longer
// side it reduces to at most `longest_side`: the copy reduced by whole blocks
// (ReductionFactor), Alfa multiplied by the block size so that a distance on the photo
// keeps its weight, and a sub-sampling factor divided by it (at least 1). What a preview
// holds is judged from it before the photo is decoded; it follows settings_preview.cpp,
// and a test holds the two together.
struct FastView {
  ImageJob job;  // on the reduced copy
  int reduction = 1;
  int width = 0;  // of the reduced copy, and of the view
  int height = 0;
};

FastView FastViewOf(const ImageJob& job, int width, int height, int longest_side);

// What computing the view holds beside the photo: the reduced copy, kept for the
// preview's life, and the job on it (its planes, its pictures and the engine's working
// memory, `auto` choosing the engine as Fast does).
JobMemory FastViewMemory(const FastView& view, int threads);

// What decoding the source `reader` has opened holds beside the picture and its alpha: a
// photo's library, or a bitmap's pixel data, read whole (at most 4 bytes a pixel), which
// a result's estimate counts in the place of its result picture and a view has not.
std::size_t SourceDecodingBytes(const PictureReader& reader);

}  // namespace orvex
