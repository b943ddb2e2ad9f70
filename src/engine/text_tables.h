#pragma once

#include <array>
#include <string_view>

namespace orvex {

// Grid texts and result-name pieces, indexed by a job's coded parameters.
inline constexpr std::array<std::string_view, 2> SubsetSuffixes{"_FI", "_LLL_"};
inline constexpr std::array<std::string_view, 2> ShapeSuffixes{"_SIGN", "_SLOPE_"};
inline constexpr std::array<std::string_view, 2> ScalingSuffixes{"_LIN", "_WPGW"};
inline constexpr std::array<std::string_view, 1> DistanceSuffixes{"_SS_"};
inline constexpr std::array<std::string_view, 2> SubsetNames{"Full Image", "Local Linear LUT"};
inline constexpr std::array<std::string_view, 2> ShapeNames{"Sign", "Slope"};
inline constexpr std::array<std::string_view, 2> ScalingNames{"Linear", "WP+GW"};
inline constexpr std::array<std::string_view, 1> DistanceNames{"Surr+Sil.Surr"};
// By Scaling: as the command line's --scaling and the report write them.
inline constexpr std::array<std::string_view, 2> ScalingWords{"linear", "wpgw"};

}  // namespace orvex
