#pragma once

namespace orvex::testing {

// Whether the code under test was built with AddressSanitizer and
// UndefinedBehaviorSanitizer. The suites' own code is built without them (see
// tests/CMakeLists.txt), so the build says so rather than the compiler.
// AddressSanitizer reserves terabytes of address space and pads every allocation, so
// neither address-space limits nor peak memory mean there what they mean in a release.
#if defined(ORVEX_SANITIZED_BUILD)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace orvex::testing
