#include "ui/picture_paths.h"

#include <QDir>
#include <QFileInfo>

#include "io/picture_file.h"

namespace orvex::ui {
namespace {

// The path as a job will name the file, so that the file tested is the file loaded.
bool IsPicture(const QString& path) { return IsReadablePicture(path.toStdString()); }

}  // namespace

PicturePaths FindPictures(const QStringList& paths) {
  PicturePaths found;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (info.isDir()) {
      const QDir folder(absolute);
      const QFileInfoList entries =
          folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::LocaleAware);
      for (const QFileInfo& entry : entries)
        if (IsPicture(entry.absoluteFilePath())) found.pictures.append(entry.absoluteFilePath());
    } else if (IsPicture(absolute)) {
      found.pictures.append(absolute);
    } else {
      found.refused.append(absolute);
    }
  }
  return found;
}

}  // namespace orvex::ui
