# The Debian packages: `cpack -G DEB` in the build directory writes
# orvex_<version>_<architecture>.deb, both programs and the photo codec module, and,
# where the Python module is built, python3-orvex_<version>_<architecture>.deb, with
# what the install rules of each component put under /usr, and their dependencies worked
# out from the binaries by dpkg-shlibdeps.
#
# The Python module is a package of its own, as Debian names and splits them: neither
# the desktop nor a cluster node running orvex-cli is made to take Python and numpy, and
# the module's package states the Python it was built for. It depends on orvex, of the
# same version, for the photo codec module it loads from /usr/lib/orvex.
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
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME orvex)
# The window's captions were fitted to a condensed face (ui/design_fonts.cpp); no library
# names that, so dpkg-shlibdeps cannot find it.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fonts-dejavu-extra")

if(ORVEX_BUILD_PYTHON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-orvex)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS programs)
  # The extension is built for one Python (its file name says which); numpy is imported,
  # not linked, so any of Debian's will do.
  set(python ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor}), python3-numpy")
  # After the synopsis both packages share (CPACK_PACKAGE_DESCRIPTION_SUMMARY).
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python 3 module of Orvex.
Every pixel's blue, green and red values are compared with those of every other
pixel of the picture, each difference weighted by the distance between the two
pixels, and the normalised sums are tone-scaled.
.
The module orvex enhances numpy arrays (orvex.enhance) and picture files
(orvex.enhance_file) with the same engine and the same numbers as orvex-cli.")
endif()
include(CPack)
