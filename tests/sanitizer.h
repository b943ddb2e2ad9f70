#pragma once

namespace orvex::testing {

// AddressSanitizer reserves terabytes of address space and pads every allocation, so
// neither address-space limits nor peak memory mean there what they mean in a release.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace orvex::testing
