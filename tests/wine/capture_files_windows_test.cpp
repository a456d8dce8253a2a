// The captures' folder on Windows (app/windows/capture_storage_windows.cpp),
// run under Wine: files written in binary, hidden until whole, named
// without ever replacing what is there, even a name taken at the very
// moment of the move, and leftovers swept only where no game holds them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/capture/capture_files.h"
#include "app/capture/capture_storage.h"

namespace fs = std::filesystem;

namespace {

// Every byte a text-mode write would change or stop at: a PNG's header
// holds 13 10 and 26, and 0 and 255 are the ends of a byte.
const std::vector<uint8_t> PICTURE = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 10, 13, 255, 26, 10, 10, 13};

class CaptureFilesWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / (std::string("orvanel-capture-") + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    previous = fs::current_path();
    fs::current_path(folder);
  }
  void TearDown() override {
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static bool hidden(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  }

  fs::path folder, previous;
};

std::string save(CaptureKind kind, int64_t* counter, const std::vector<uint8_t>& bytes = PICTURE) {
  CaptureFile file{-1, {}, nullptr};
  CapturePath path{};
  EXPECT_TRUE(open_capture_file(&file)) << "errno " << errno;
  EXPECT_TRUE(write_fully(file.fd, bytes.data(), bytes.size()));
  EXPECT_TRUE(save_capture_file(&file, kind, counter, &path)) << "errno " << errno;
  EXPECT_EQ(file.fd, -1);
  return path.data();
}

// A process id that no process has any more: a child that has ended.
int ended_process_id() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  wchar_t command[] = L"cmd.exe /c exit 0";
  EXPECT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                             &child));
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(child.dwProcessId);
}

TEST_F(CaptureFilesWindowsTest, WholeBinaryFilesInOneSequenceWithNothingBeside) {
  int64_t counter = 0;
  EXPECT_EQ(save(CAPTURE_SCREENSHOT, &counter), "screenshot000.png");
  EXPECT_EQ(save(CAPTURE_SCREENSHOT, &counter), "screenshot001.png");
  EXPECT_EQ(save(CAPTURE_RECORDING, &counter), "screenrec002.gif");
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(listing(), (std::vector<std::string>{"screenrec002.gif", "screenshot000.png", "screenshot001.png"}));
  for (const std::string& name : listing()) {
    EXPECT_EQ(read_bytes(name), PICTURE) << name << " is not the bytes written";
    EXPECT_FALSE(hidden(name)) << name << " is still hidden";
  }
}

TEST_F(CaptureFilesWindowsTest, HiddenUntilWholeAndGoneWhenDropped) {
  CaptureFile file{-1, {}, nullptr};
  ASSERT_TRUE(open_capture_file(&file));
  ASSERT_TRUE(write_fully(file.fd, PICTURE.data(), PICTURE.size()));
  ASSERT_EQ(listing().size(), 1u);
  const std::string temp = listing().front();
  EXPECT_EQ(temp, file.temp.data());
  EXPECT_TRUE(hidden(temp)) << temp << " shows before the capture is whole";
  EXPECT_EQ(temp.find("screen"), std::string::npos) << temp;
  discard_capture_file(&file);
  EXPECT_EQ(file.fd, -1);
  EXPECT_TRUE(listing().empty()) << "a dropped capture left " << listing().front();
}

TEST_F(CaptureFilesWindowsTest, NothingAlreadyThereIsReplaced) {
  write_text("screenshot000.png", "keep me");
  fs::create_directory("screenshot001.png");
  int64_t counter = 0;
  EXPECT_EQ(save(CAPTURE_SCREENSHOT, &counter), "screenshot002.png");
  EXPECT_EQ(read_bytes("screenshot000.png"), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_TRUE(fs::is_directory("screenshot001.png"));
}

// The free number is found, then the file is moved there: a file another
// program writes under that name in between is never replaced. The move
// itself says the name is taken, and the capture stays whole under its
// hidden name for the next number.
TEST_F(CaptureFilesWindowsTest, ANameTakenJustBeforeTheMoveIsKept) {
  CaptureFile file{-1, {}, nullptr};
  ASSERT_TRUE(open_capture_file(&file));
  ASSERT_TRUE(write_fully(file.fd, PICTURE.data(), PICTURE.size()));
  ASSERT_TRUE(flush_capture(file.fd, true));
  write_text("screenshot000.png", "another program's");
  errno = 0;
  EXPECT_EQ(name_capture(&file.fd, file.temp.data(), "screenshot000.png"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_bytes("screenshot000.png"),
            std::vector<uint8_t>({'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm', '\'', 's'}));
  ASSERT_NE(file.temp[0], '\0');
  EXPECT_EQ(read_bytes(file.temp.data()), PICTURE);
  EXPECT_EQ(name_capture(&file.fd, file.temp.data(), "screenshot001.png"), 0) << "errno " << errno;
  EXPECT_EQ(file.temp[0], '\0');
  EXPECT_EQ(read_bytes("screenshot001.png"), PICTURE);
  EXPECT_FALSE(hidden("screenshot001.png"));
  if (file.fd >= 0) close_capture(file.fd);
}

// A leftover of a game that has ended goes with the next capture; one that
// a game still writes stays, whatever its name says: Windows refuses to
// remove a file held open without sharing its deletion.
TEST_F(CaptureFilesWindowsTest, LeftoversGoUnlessAGameHoldsThem) {
  const int gone = ended_process_id();
  const std::string left = ".orvanel-" + std::to_string(gone) + "-0.part";
  const std::string held = ".orvanel-" + std::to_string(gone) + "-1.part";
  const std::string folder_alike = ".orvanel-" + std::to_string(gone) + "-2.part";
  write_text(left, "left over");
  write_text(held, "still written");
  fs::create_directory(folder_alike);
  HANDLE holder = CreateFileW(fs::path(held).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int64_t counter = 0;
  EXPECT_EQ(save(CAPTURE_SCREENSHOT, &counter), "screenshot000.png");
  CloseHandle(holder);
  EXPECT_EQ(listing(), (std::vector<std::string>{held, folder_alike, "screenshot000.png"}));
  // A process that still runs keeps its file too, held or not: this one.
  const std::string ours = ".orvanel-" + std::to_string(own_process_id()) + "-9.part";
  write_text(ours, "ours");
  EXPECT_EQ(save(CAPTURE_SCREENSHOT, &counter), "screenshot001.png");
  EXPECT_TRUE(fs::exists(ours));
}

// A recording written by the capture writer's thread, flushed as it goes
// (every megabyte), arrives whole.
TEST_F(CaptureFilesWindowsTest, ARecordingWrittenInTheBackgroundArrivesWhole) {
  CaptureFile file{-1, {}, nullptr};
  ASSERT_TRUE(open_capture_file(&file));
  write_capture_in_background(&file);
  ASSERT_NE(file.writer, nullptr);
  std::vector<uint8_t> expected;
  for (int piece = 0; piece < 40; ++piece) {
    std::vector<uint8_t> bytes(100 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + piece) % 256);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(write_capture(&file, &bytes)) << "errno " << errno;
  }
  int64_t counter = 0;
  CapturePath path{};
  ASSERT_TRUE(save_capture_file(&file, CAPTURE_RECORDING, &counter, &path)) << "errno " << errno;
  EXPECT_EQ(std::string(path.data()), "screenrec000.gif");
  EXPECT_TRUE(read_bytes("screenrec000.gif") == expected) << "the recording is not the bytes written";
  EXPECT_EQ(listing(), (std::vector<std::string>{"screenrec000.gif"}));
}

}  // namespace
