#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/image_job.h"
#include "io/picture_format.h"

namespace orvex {

// A number as result names write it: two significant digits, halves away from zero, a
// trailing zero digit dropped; fixed notation for exponents -3..2 of 0.d1d2 x 10^e,
// otherwise d1[sep d2]E(e-1). `decimal_separator` is the user's locale's.
std::string FormatShortGeneral(long double value, std::string_view decimal_separator);

// `file_name` without its extension: the last dot of its last component and what follows
// it, when something follows and the dot does not start the component (".profile" has
// none). A name without an extension is returned whole.
std::string BasePathOf(const std::string& file_name);

// The format a job's result is saved in, for a source read as `source`: the job's
// choice, or the source's own format, PNG for a format Orvex does not write.
PictureFormat ResultPictureFormat(const ImageJob& job, PictureFormat source);

// The path a job's result is saved under, beside its source: the source's path without
// its extension, a piece for every parameter, and the extension of the result's format
// (lake.jpg -> lake_FI_SLOPE_5_WPGW_SS_0,01.jpg). For a bitmap source and result, the
// name the program has always given.
std::string BuildResultPath(const ImageJob& job, PictureFormat source, std::string_view decimal_separator);

// The path the fast view of a job's settings (SettingsPreview::Fast) with its longer side
// at most `longest_side` pixels is saved under: the result's path without its extension,
// "_PREVIEW_" and the side, and ".png" whatever the result's format
// (lake.jpg -> lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png).
std::string BuildPreviewPath(const ImageJob& job, std::string_view decimal_separator, int longest_side);

// The path a contact sheet of the settings tried on `source` is saved under: the source's
// path without its extension and "_SHEET.png" (photo.jpg -> photo_SHEET.png).
std::string BuildSheetPath(const std::string& source);

// When `file_name` is named as BuildResultPath, BuildPreviewPath or BuildSheetPath name
// what they save, the path its source had without its extension ("/p/lake" for
// "/p/lake_FI_SLOPE_5_WPGW_SS_0.01.png", ".../lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_800.png"
// and "/p/lake_SHEET.png"); nothing otherwise.
std::optional<std::string> ResultSourceBase(std::string_view file_name);

// Pictures named together, for one run: the arguments of a command line, a folder's
// pictures, the window's list. Among them, a result of this program whose source is there
// too is not a new source: a run over a folder's pictures, twice, would otherwise take the
// first run's results for sources and stack suffixes on them. A result named without its
// source is processed like any picture.
class SourcesNamedTogether {
 public:
  explicit SourcesNamedTogether(const std::vector<std::string>& names);
  // The source of `name` among the names, when `name` is a result of it.
  std::optional<std::string> SourceOf(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::string> name_by_base_;  // BasePathOf(name) -> name
};

// The log line of a run that passes over `file_name`, the result of `source`.
std::string ResultWithItsSourceMessage(const std::string& file_name, const std::string& source);

}  // namespace orvex
