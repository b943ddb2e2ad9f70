#pragma once

#include "appearance/grid_engine.h"
#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "io/picture.h"
#include "support/cancellation.h"
#include "support/log_sink.h"
#include "support/work_progress.h"

namespace orvex {

// The size the comparison pass of a job works on: the picture's, or the small grid of a
// sub-sampled job.
struct WorkingSize {
  int width = 0;
  int height = 0;
};
WorkingSize WorkingSizeOf(const ImageJob& job, int width, int height);

// The engine that computes the pass of `job` on a width x height picture when
// `requested` is chosen: decided once, before the pass, so that it is the one reported.
AppearanceEngine EngineForJob(const ImageJob& job, int width, int height, AppearanceEngine requested);

// How a job holds its picture while it computes: as a byte per level, alone (a
// full-image job on the grid engine, whose appearance comes a column at a time) or with
// the small grid's planes beside it (a sub-sampled job); or on planes of floats (a
// full-image job on any other engine, which reads them).
enum class JobLayout { FloatPlanes, GridLevels, SubsampledLevels };
JobLayout LayoutOf(const ImageJob& job, int width, int height, AppearanceEngine requested);

// Where the two long stages of an enhancement report how far they have got (0 .. 1).
struct EnhancementProgress {
  WorkProgress* pass = nullptr;     // the comparison pass
  WorkProgress* rebuild = nullptr;  // a sub-sampled job's rebuild at full size
};

// What the enhancements of one run keep from one picture to the next (JobRunner holds
// one): the grid pass's own parts (GridPassKeep), the full-size planes of the grid and
// sub-sampled layouts and a result picture once it is saved, each written whole (but for
// a picture's row padding, which nothing writes) before it is read. Fresh memory comes
// from the system zero-filled, page by page; kept, a picture of the same size finds it
// ready. A job that would not fit beside them lets them go first (Clear).
class EnhancementKeep {
 public:
  // Whether the picture being enhanced leaves its parts here for the next. When no
  // picture of its size follows, they would only be held beside the result as it is made
  // and saved, where a job's peak is: the enhancement then takes what is here but lets
  // each part go once it is done with it, as a job alone does.
  bool for_next_picture = true;

  void Clear() {
    grid.Clear();
    levels = LevelPlaneSet();
    picture = Picture();
  }
  bool Empty() const { return grid.Empty() && levels.width() == 0 && picture.width() == 0; }

  GridPassKeep grid;
  LevelPlaneSet levels;
  Picture picture;  // of the grid and sub-sampled layouts' results
};

struct Enhancement {
  bool completed = false;  // false when cancelled: `result` is then of no use
  Picture result;          // the source's size
};

// The job's enhancement of `source` (parameters valid, ValidateJob), computed in memory as
// a run computes it between loading and saving: the planes, the distance weights, the
// pass of the engine EngineForJob gives, the tone scaling and, for a sub-sampled job, the
// rebuild. Logs the job's lines from "Precalculation of parameters..." on, the pass's
// percentage lines included, and a line when the engine asked for is replaced. Uses
// `threads` threads (0: every core). With `keep`, what an earlier picture of the run left
// there serves and what this one makes is left there; the result is the same. Throws
// std::bad_alloc when its memory cannot be had.
Enhancement EnhancePicture(const Picture& source, const ImageJob& job, AppearanceEngine requested, int threads,
                           LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress = {},
                           EnhancementKeep* keep = nullptr);

// The same, releasing the source once it has been read where the job allows: a job's
// memory is mostly its planes, and the source need not wait beside them.
Enhancement EnhancePicture(Picture&& source, const ImageJob& job, AppearanceEngine requested, int threads,
                           LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress = {},
                           EnhancementKeep* keep = nullptr);

}  // namespace orvex
