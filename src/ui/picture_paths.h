#pragma once

#include <QString>
#include <QStringList>

namespace orvex::ui {

// What a list of files and folders from outside the window (dropped, or named on the
// command line) holds for the job list.
struct PicturePaths {
  QStringList pictures;     // absolute paths, in the order given; a folder's in byte order
  QStringList refused;      // the files named that are not pictures Orvex reads
  QStringList passed_over;  // log lines: what the folders held besides pictures
};

// Each file named is taken when io/ reads it as a picture; each folder gives the pictures
// directly inside it, read as the command line reads a folder (engine/folder_pictures.h),
// and its other files are passed over with a line in the log (a folder of photos often
// holds notes and sidecar files). Relative paths are taken from the working directory.
PicturePaths FindPictures(const QStringList& paths);

}  // namespace orvex::ui
