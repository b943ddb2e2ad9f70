#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include "io/picture_file.h"
#include "test_images.h"
#include "ui/startup_arguments.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using ui::MessageKind;

QString Path(const fs::path& path) { return QString::fromStdString(path.string()); }

void WriteBitmap(const fs::path& path, unsigned seed = 1) {
  WriteFile(path, HandMadeBmp24(6, 4, PhotoLikePixels(6, 4, seed)));
}


// A folder of pictures beside other files, as photos are kept.
class FilesFromOutsideTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directory(dir / "album");
    WriteBitmap(dir / "album" / "b.bmp", 1);
    WriteBitmap(dir / "album" / "a.bmp", 2);
    WriteBitmap(dir / "album" / "picture without extension", 3);
    WriteFile(dir / "album" / "notes.txt", {'h', 'i'});
    WriteFile(dir / "album" / "looks like one.bmp", {'B', 'M', 0, 0});
    fs::create_directory(dir / "album" / "inner");
    WriteBitmap(dir / "album" / "inner" / "deeper.bmp", 4);
    WriteBitmap(dir / "single.bmp", 5);
    WriteFile(dir / "readme.txt", {'h', 'i'});
    // Photos, written through the programs' own photo codec: a JPEG, a PNG whose name
    // says nothing, and the first bytes of a JPEG with nothing after them.
    const Picture picture = LoadPicture((dir / "single.bmp").string());
    SavePicture(picture, {}, (dir / "album" / "c.jpg").string(), {PictureFormat::Jpeg, 90});
    SavePicture(picture, {}, (dir / "album" / "d photo").string(), {PictureFormat::Png, 95});
    WriteFile(dir / "album" / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
  }

  // The window's drop handling, reached as a drop reaches it: on a control that takes
  // no drops of its own, from where it is handed to the window.
  bool Drop(QMimeData& data) {
    QWidget* target = Control<QTableView>("tabella")->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  TempDir dir;
};

TEST_F(FilesFromOutsideTest, DroppedFilesAndFoldersBecomeJobsWithTheParametersShown) {
  Select("scala", 0);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path(dir / "album")), QUrl::fromLocalFile(Path(dir / "single.bmp")),
                QUrl::fromLocalFile(Path(dir / "readme.txt"))});
  ASSERT_TRUE(Drop(data));

  // The folder's pictures by name, photos and bitmaps by their content, neither its other
  // files nor its subfolder's, then the file.
  const QStringList expected = {Path(dir / "album" / "a.bmp"), Path(dir / "album" / "b.bmp"),
                                Path(dir / "album" / "c.jpg"), Path(dir / "album" / "d photo"),
                                Path(dir / "album" / "picture without extension"), Path(dir / "single.bmp")};
  EXPECT_EQ(JobFiles(jobs), expected);
  for (int row = 1; row <= expected.size(); ++row) {
    EXPECT_EQ(window->GridCell(row, 1), expected[row - 1]);
    EXPECT_EQ(window->GridCell(row, 6), "Linear") << "the parameters shown at the drop";
    EXPECT_EQ(window->GridCell(row, GridColumn(ui::JobColumn::Status)), "Waiting");
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
  EXPECT_TRUE(dialogs.messages[0].text.contains(Path(dir / "readme.txt"))) << "the file named that was left out";
  EXPECT_FALSE(dialogs.messages[0].text.contains("notes.txt")) << "a folder's other files go without a word";
  EXPECT_FALSE(dialogs.messages[0].text.contains("broken.jpg"));
}

TEST_F(FilesFromOutsideTest, DropsGoThroughTheChecksOfAddImages) {
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  EXPECT_FALSE(Drop(text)) << "only files are taken";
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
  EXPECT_FALSE(Drop(web));

  QMimeData picture;
  picture.setUrls({QUrl::fromLocalFile(Path(dir / "single.bmp"))});
  Type("parametro2", "0");
  Drop(picture);
  EXPECT_EQ(jobs.JobCount(), 0) << "a job that cannot run is refused before it is added";
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);

  Type("parametro2", "5");
  for (int i = 0; i < ui::kJobListCapacity - 1; ++i) jobs.Append(ImageJob{});
  QMimeData album;
  album.setUrls({QUrl::fromLocalFile(Path(dir / "album"))});
  dialogs.messages.clear();
  Drop(album);
  EXPECT_EQ(jobs.JobCount(), ui::kJobListCapacity);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("4 of the 5 ")) << dialogs.messages[0].text.toStdString();
}

TEST_F(FilesFromOutsideTest, FilesOnTheCommandLineAreAddedAsADropWouldAddThem) {
  // As a desktop entry's %F or a terminal gives them: relative to the working directory,
  // after Qt has taken its own options.
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Path(dir.path())));
  const ui::StartupArguments arguments =
      ui::ParseStartupArguments({"orvex", "single.bmp", "album", "--", "-named like an option.bmp"});
  ASSERT_TRUE(arguments.error.isEmpty()) << arguments.error.toStdString();
  EXPECT_FALSE(arguments.help);
  WriteBitmap(dir / "-named like an option.bmp", 6);
  window->AddPaths(arguments.paths);
  QDir::setCurrent(working);

  EXPECT_EQ(JobFiles(jobs), (QStringList{Path(dir / "single.bmp"), Path(dir / "album" / "a.bmp"),
                                         Path(dir / "album" / "b.bmp"), Path(dir / "album" / "c.jpg"),
                                         Path(dir / "album" / "d photo"),
                                         Path(dir / "album" / "picture without extension"),
                                         Path(dir / "-named like an option.bmp")}));
  EXPECT_TRUE(dialogs.messages.empty());

  EXPECT_TRUE(ui::ParseStartupArguments({"orvex", "--help"}).help);
  EXPECT_TRUE(ui::ParseStartupArguments({"orvex", "-V"}).version);
  EXPECT_FALSE(ui::ParseStartupArguments({"orvex", "--bogus", "a.bmp"}).error.isEmpty());
  EXPECT_TRUE(ui::ParseStartupArguments({"orvex", "--bogus", "--help"}).help) << "help whatever else";
  // Answered without a window system: a terminal without a display can ask.
  EXPECT_TRUE(ui::AsksOnlyForText({"orvex", "a.bmp", "--version"}));
  EXPECT_FALSE(ui::AsksOnlyForText({"orvex", "a.bmp"}));
  EXPECT_FALSE(ui::AsksOnlyForText({"orvex", "--", "--help"})) << "a file named --help";
}

}  // namespace
}  // namespace orvex::testing
