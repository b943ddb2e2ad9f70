#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "io/picture.h"

namespace orvex::testing {

// The shared bitmap corpus and its MANIFEST.md.
std::filesystem::path BmpSuiteDir();

// ReadByContent: a file of another format Orvex reads, under a bitmap's name; files are
// read for what their content is, so it loads (the corpus predates that).
enum class CorpusExpectation { LoadExactly, ConvertOrRefuse, Refuse, ReadByContent };

struct CorpusFile {
  std::string path;  // inside the corpus, "g/pal1.bmp"
  CorpusExpectation expected = CorpusExpectation::Refuse;
  int width = 0;   // as the manifest gives them; 0 for files that are no bitmap
  int height = 0;
  std::string reference;  // the .rgb rendering inside the corpus, or empty
};

// One entry per row of the manifest's file table, with the renderings its reference
// table and notes assign.
std::vector<CorpusFile> ReadBmpSuiteManifest();

// A raw rendering (R, G, B a pixel, rows from the top, no padding) as a picture.
Picture PictureFromRgbFile(const std::filesystem::path& file, int width, int height);

// The largest difference between corresponding channel values; the pictures must be of
// one size.
int MaxChannelDifference(const Picture& a, const Picture& b);

}  // namespace orvex::testing
