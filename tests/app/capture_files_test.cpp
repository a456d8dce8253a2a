// Screenshot and recording files: numbering, a file that appears under its
// name only when whole, and creation that never replaces or writes through
// anything already in the working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/capture/capture_files.h"
#include "tests/app/working_folder.h"

namespace fs = std::filesystem;

namespace {

// The two ways a capture file is opened: unnamed where the filesystem
// allows, else under a hidden temporary name. Every case runs with both.
struct Opener {
  const char* name;
  bool (*open)(CaptureFile*);
};
constexpr Opener OPENERS[] = {{"unnamed", open_capture_file}, {"hidden name", open_hidden_capture_file}};

// Each test in a fresh empty folder (working_folder.h).
class CaptureFilesTest : public WorkingFolderTest {
 protected:
  // Starts over in an empty folder, for the next opener.
  void empty_folder() {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }

  static void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read_file(const fs::path& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
  }
};

// Writes `text` as the next capture of a kind; returns its name.
std::string save(const Opener& opener, CaptureKind kind, int64_t* counter, const std::string& text = "picture") {
  CaptureFile file{-1, {}, nullptr};
  CapturePath path{};
  EXPECT_TRUE(opener.open(&file)) << "errno " << errno;
  EXPECT_TRUE(write_fully(file.fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(save_capture_file(&file, kind, counter, &path)) << "errno " << errno;
  EXPECT_EQ(file.fd, -1);
  return path.data();
}

TEST_F(CaptureFilesTest, ScreenshotsAndRecordingsShareOneSequence) {
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    empty_folder();
    int64_t counter = 0;
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter, "first"), "screenshot000.png");
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter), "screenshot001.png");
    EXPECT_EQ(save(opener, CAPTURE_RECORDING, &counter), "screenrec002.gif");
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter), "screenshot003.png");
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(read_file("screenshot000.png"), "first");
    // Nothing but the captures: no temporary is left beside them.
    EXPECT_EQ(listing(), (std::vector<std::string>{"screenrec002.gif", "screenshot000.png", "screenshot001.png",
                                                   "screenshot003.png"}));
  }
  EXPECT_EQ(capture_path(CAPTURE_SCREENSHOT, 1000).data(), std::string("screenshot1000.png"));
}

TEST_F(CaptureFilesTest, NoFinalNameUntilTheFileIsWhole) {
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    empty_folder();
    CaptureFile file{-1, {}, nullptr};
    ASSERT_TRUE(opener.open(&file));
    ASSERT_TRUE(write_fully(file.fd, reinterpret_cast<const uint8_t*>("half"), 4));
    // Whatever ends the game now leaves no capture name behind.
    for (const std::string& name : listing()) {
      EXPECT_EQ(name[0], '.') << name << " is visible before the capture is whole";
      EXPECT_EQ(name.find("screen"), std::string::npos) << name;
    }
    discard_capture_file(&file);
    EXPECT_EQ(file.fd, -1);
    EXPECT_TRUE(listing().empty()) << "a discarded capture left " << listing().front();
  }
}

TEST_F(CaptureFilesTest, NothingAlreadyThereIsReplacedOrWrittenThrough) {
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    empty_folder();
    // What a player or another program left: a file, a folder, and links to
    // files that do not exist yet. A check that only asks whether a name
    // exists sees a dangling link as free; writing through it would create
    // the file it points at.
    write_file("screenshot000.png", "keep me");
    fs::create_directory("screenshot001.png");
    fs::create_symlink(folder / "elsewhere.png", "screenshot002.png");
    fs::create_symlink(folder / "elsewhere.gif", "screenrec003.gif");

    int64_t counter = 0;
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter), "screenshot003.png");
    EXPECT_EQ(save(opener, CAPTURE_RECORDING, &counter), "screenrec004.gif");
    EXPECT_EQ(read_file("screenshot000.png"), "keep me");
    EXPECT_FALSE(fs::exists(folder / "elsewhere.png"));
    EXPECT_FALSE(fs::exists(folder / "elsewhere.gif"));
    EXPECT_TRUE(fs::is_symlink("screenshot002.png"));
  }
}

TEST_F(CaptureFilesTest, FailureIsReportedAndUsesNoNumber) {
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    int64_t counter = 0;
    CaptureFile file{-1, {}, nullptr};
    CapturePath path{};
    ASSERT_TRUE(opener.open(&file));
    // The working folder is removed while the game writes.
    fs::remove_all(folder);
    errno = 0;
    EXPECT_FALSE(save_capture_file(&file, CAPTURE_RECORDING, &counter, &path));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::string(path.data()), "screenrec000.gif") << "the message names the file it would have been";
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(file.fd, -1);
    // And with no folder at all, no file can be opened, and the cause is set.
    errno = 0;
    EXPECT_FALSE(opener.open(&file));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(file.fd, -1);
    fs::create_directory(folder);
    fs::current_path(folder);
  }
}

// The real piece: a folder on a tiny filesystem that fills up.
TEST_F(CaptureFilesTest, FullDiskLeavesNothingAndTheNumberFree) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k"), 0) << "errno " << errno;
  mounted = true;
  fs::current_path(folder);
  const std::vector<uint8_t> picture(256 * 1024, 7);
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    int64_t counter = 0;
    CaptureFile file{-1, {}, nullptr};
    ASSERT_TRUE(opener.open(&file));
    EXPECT_FALSE(write_fully(file.fd, picture.data(), picture.size()));
    EXPECT_EQ(errno, ENOSPC);
    discard_capture_file(&file);
    EXPECT_TRUE(listing().empty());
    // The space is back, so the same number is taken next.
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter, std::string(1000, 'x')), "screenshot000.png");
    fs::remove("screenshot000.png");
  }
}

// A process id that is gone: a child that has ended and been reaped.
pid_t gone_pid() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  EXPECT_GT(gone, 0);
  EXPECT_EQ(waitpid(gone, nullptr, 0), gone);
  return gone;
}

// Holds `name` as a game writing it does, from an open file description of
// its own: a game in another PID namespace, or on another machine sharing
// the folder, whose process id looks gone from here. -1 if it cannot.
int hold_as_a_writer(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A game that ended mid-capture where the filesystem has no unnamed files
// leaves its hidden temporary file; the next capture saved in the folder
// removes those of processes that are gone whose lock no one holds, and
// nothing else.
TEST_F(CaptureFilesTest, LeftoversOfGoneGamesGoWithTheNextCapture) {
  const std::string dead = std::to_string(gone_pid()), alive = std::to_string(getppid());
  struct Leftover {
    std::string name;
    bool held;  // by a writer whose process id looks gone from here
    bool removed;
  };
  const Leftover leftovers[] = {
      {".orvanel-" + dead + "-0.part", false, true},
      {".orvanel-" + dead + "-17.part", false, true},
      {".orvanel-" + dead + "-3.part", true, false},     // its game writes it from elsewhere
      {".orvanel-" + alive + "-0.part", false, false},   // its game may still write it, holding no lock
      {".orvanel-" + dead + "-0.part~", false, false},   // not a name we make
      {".orvanel-" + dead + "-00.part", false, false},
      {".orvanel-0" + dead + "-0.part", false, false},
      {".orvanel-+" + dead + "-0.part", false, false},
      {".orvanel-" + dead + ".part", false, false},
      {"orvanel-" + dead + "-0.part", false, false},
      {".orvanel-" + dead + "-0.png", false, false},
  };
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    empty_folder();
    std::vector<int> writers;
    for (const Leftover& leftover : leftovers) {
      write_file(leftover.name, "cut short");
      if (!leftover.held) continue;
      writers.push_back(hold_as_a_writer(leftover.name));
      ASSERT_GE(writers.back(), 0) << "errno " << errno;
    }
    int64_t counter = 0;
    EXPECT_EQ(save(opener, CAPTURE_SCREENSHOT, &counter), "screenshot000.png");
    const std::vector<std::string> names = listing();
    for (const Leftover& leftover : leftovers) {
      const bool there = std::find(names.begin(), names.end(), leftover.name) != names.end();
      EXPECT_EQ(there, !leftover.removed) << leftover.name;
    }
    for (const int fd : writers) close(fd);
  }
}

// The file a capture is written to under a hidden name is held for as long
// as it is written, whatever process id its name carries (here one that
// is gone, as a game in another PID namespace shows from this one); once
// the game has let it go, it is a leftover like any other.
TEST_F(CaptureFilesTest, ACaptureBeingWrittenIsHeldAgainstTheSweep) {
  const std::string name = ".orvanel-" + std::to_string(gone_pid()) + "-0.part";
  CaptureFile file{-1, {}, nullptr};
  ASSERT_TRUE(open_hidden_capture_file(&file)) << "errno " << errno;
  ASSERT_TRUE(write_fully(file.fd, reinterpret_cast<const uint8_t*>("half"), 4));
  ASSERT_EQ(rename(file.temp.data(), name.c_str()), 0);
  remove_leftover_temporary_files();
  EXPECT_EQ(listing(), std::vector<std::string>{name}) << "the sweep removed a capture being written";
  close(file.fd);
  remove_leftover_temporary_files();
  EXPECT_TRUE(listing().empty()) << "a capture let go of stayed: " << listing().front();
}

}  // namespace
