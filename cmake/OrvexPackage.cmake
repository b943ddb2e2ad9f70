# The Debian package of both programs: `cpack -G DEB` in the build directory writes
# orvex_<version>_<architecture>.deb with what the install rules put under /usr, and its
# dependencies worked out from the binaries by dpkg-shlibdeps.
set(ORVEX_PACKAGE_CONTACT "Orvex maintainers <maintainers@orvex.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VENDOR Orvex)
set(CPACK_PACKAGE_CONTACT ${ORVEX_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch enhancement of colour photographs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Every pixel's blue, green and red values are compared with those of every other
pixel of the picture, each difference weighted by the distance between the two
pixels; the normalised sums are tone-scaled and each result is saved beside its
source, under a name that encodes every parameter.
.
The package holds the desktop program orvex, with a before-and-after preview, and
orvex-cli, the same batch from a terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions were fitted to a condensed face (ui/design_fonts.cpp); no library
# names that, so dpkg-shlibdeps cannot find it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra")
set(CPACK_STRIP_FILES ON)
include(CPack)
