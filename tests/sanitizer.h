#pragma once

// Defined by AddressSanitizer's run-time library, which a sanitized build links into
// every program; absent (null) anywhere else.
extern "C" void __asan_init() __attribute__((weak));

namespace orvex::testing {

// Whether the code under test runs with AddressSanitizer. The suites' own code is built
// without it (see tests/CMakeLists.txt), so the program says so, not the compiler.
// AddressSanitizer reserves terabytes of address space and pads every allocation, so
// neither address-space limits nor peak memory mean there what they mean in a release.
inline const bool kAddressSanitizer = &__asan_init != nullptr;

}  // namespace orvex::testing
