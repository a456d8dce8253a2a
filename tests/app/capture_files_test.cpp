// Screenshot and recording files: numbering, and creation that never
// replaces or writes through anything already in the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/capture_files.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh empty folder, as the game writes into the
// working directory.
class CaptureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvanel-capture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    previous = fs::current_path();
    fs::current_path(folder);
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(folder);
  }

  static void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read_file(const fs::path& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
  }

  fs::path folder, previous;
};

// Creates the next file of a kind and closes it; returns its name.
std::string create(CaptureKind kind, int64_t* counter) {
  CapturePath path{};
  const int fd = create_capture_file(kind, counter, &path);
  EXPECT_GE(fd, 0) << "errno " << errno;
  if (fd >= 0) close(fd);
  return path.data();
}

TEST_F(CaptureFilesTest, ScreenshotsAndRecordingsShareOneSequence) {
  int64_t counter = 0;
  EXPECT_EQ(create(CAPTURE_SCREENSHOT, &counter), "screenshot000.png");
  EXPECT_EQ(create(CAPTURE_SCREENSHOT, &counter), "screenshot001.png");
  EXPECT_EQ(create(CAPTURE_RECORDING, &counter), "screenrec002.gif");
  EXPECT_EQ(create(CAPTURE_SCREENSHOT, &counter), "screenshot003.png");
  EXPECT_EQ(counter, 4);
  EXPECT_EQ(capture_path(CAPTURE_SCREENSHOT, 1000).data(), std::string("screenshot1000.png"));
}

TEST_F(CaptureFilesTest, NothingAlreadyThereIsReplacedOrWrittenThrough) {
  // What a player or another program left: a file, a folder, and links to
  // files that do not exist yet. A check that only asks whether a name
  // exists sees a dangling link as free, exactly as it would see a file that
  // appears just after the check; writing then would create the file the
  // link points at, or replace the newcomer.
  write_file("screenshot000.png", "keep me");
  fs::create_directory("screenshot001.png");
  fs::create_symlink(folder / "elsewhere.png", "screenshot002.png");
  fs::create_symlink(folder / "elsewhere.gif", "screenrec003.gif");

  int64_t counter = 0;
  EXPECT_EQ(create(CAPTURE_SCREENSHOT, &counter), "screenshot003.png");
  EXPECT_EQ(create(CAPTURE_RECORDING, &counter), "screenrec004.gif");
  EXPECT_EQ(read_file("screenshot000.png"), "keep me");
  EXPECT_FALSE(fs::exists(folder / "elsewhere.png"));
  EXPECT_FALSE(fs::exists(folder / "elsewhere.gif"));
  EXPECT_TRUE(fs::is_symlink("screenshot002.png"));
}

TEST_F(CaptureFilesTest, FailureIsReportedNotHidden) {
  // The working folder was removed while the game ran.
  fs::remove_all(folder);
  int64_t counter = 0;
  CapturePath path{};
  errno = 0;
  EXPECT_EQ(create_capture_file(CAPTURE_SCREENSHOT, &counter, &path), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
