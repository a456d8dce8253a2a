// A recording written away from the frames: every byte arrives in order, a
// failure is reported to the game and leaves nothing, and a folder that
// stops taking the bytes never holds the game for good.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/capture/capture_files.h"
#include "app/platform.h"
#include "tests/app/working_folder.h"

namespace fs = std::filesystem;

namespace {

using CaptureWriterTest = WorkingFolderTest;

// A piece as the GIF's writer hands them over, each told apart by its bytes.
std::vector<uint8_t> piece(size_t number, size_t size = 64 * 1024) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(number * 31 + i / 4096);
  return bytes;
}

// Three megabytes, so the writer flushes to the disk on the way, through
// an unnamed file and through a hidden name.
TEST_F(CaptureWriterTest, EveryByteArrivesInOrder) {
  for (bool (*open)(CaptureFile*) : {open_capture_file, open_hidden_capture_file}) {
    CaptureFile file{-1, {}, nullptr};
    ASSERT_TRUE(open(&file)) << "errno " << errno;
    write_capture_in_background(&file);
    ASSERT_NE(file.writer, nullptr);
    std::vector<uint8_t> expected;
    for (size_t n = 0; n < 48; ++n) {
      std::vector<uint8_t> bytes = piece(n);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      ASSERT_TRUE(write_capture(&file, &bytes)) << "errno " << errno;
      EXPECT_TRUE(bytes.empty());
    }
    int64_t counter = 0;
    CapturePath path{};
    ASSERT_TRUE(save_capture_file(&file, CAPTURE_RECORDING, &counter, &path)) << "errno " << errno;
    EXPECT_EQ(file.writer, nullptr);
    std::ifstream saved(path.data(), std::ios::binary);
    const std::vector<uint8_t> content{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(content == expected) << path.data() << " holds " << content.size() << " bytes, not the "
                                     << expected.size() << " written";
    EXPECT_EQ(listing(), std::vector<std::string>{path.data()});
    fs::remove(path.data());
  }
}

// The real piece: a folder on a tiny filesystem that fills up while the
// writer writes. The game hears of it, as errno, and nothing stays.
TEST_F(CaptureWriterTest, AFailureIsReportedAndLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k"), 0) << "errno " << errno;
  mounted = true;
  fs::current_path(folder);
  for (bool (*open)(CaptureFile*) : {open_capture_file, open_hidden_capture_file}) {
    CaptureFile file{-1, {}, nullptr};
    ASSERT_TRUE(open(&file)) << "errno " << errno;
    write_capture_in_background(&file);
    bool written = true;
    for (size_t n = 0; n < 16 && written; ++n) {
      std::vector<uint8_t> bytes = piece(n);
      written = write_capture(&file, &bytes);
    }
    int64_t counter = 0;
    CapturePath path{};
    if (written) written = save_capture_file(&file, CAPTURE_RECORDING, &counter, &path);
    const int error = errno;
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ENOSPC);
    discard_capture_file(&file);
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(listing().empty()) << "a failed recording left " << listing().front();
  }
}

// A pipe no one reads stands for a folder that stops answering with the
// writer inside a write. The game hands its bytes over without waiting
// until more than a minute of recording waits, then waits for the folder
// only as long as a save may stop moving, and gives up; dropping the
// writer then returns at once.
TEST_F(CaptureWriterTest, AFolderThatStopsHoldsNoOneForGood) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  CaptureWriter* writer = start_capture_writer(ends[1]);
  ASSERT_NE(writer, nullptr) << "errno " << errno;
  struct HandedOver {
    size_t pieces;
    int error;
  };
  auto result = std::make_shared<std::promise<HandedOver>>();
  std::future<HandedOver> given_up = result->get_future();
  // On a thread of its own, so that a game held for good shows as this
  // test's failure, not as a test that never ends.
  std::thread([writer, result] {
    HandedOver handed{0, 0};
    for (bool taken = true; taken && handed.pieces < 1000; ++handed.pieces) {
      std::vector<uint8_t> bytes(1 << 20, 7);
      taken = capture_writer_take(writer, &bytes);
      handed.error = errno;
    }
    result->set_value(handed);
  }).detach();
  ASSERT_EQ(given_up.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the game is still held by a folder that stopped";
  const HandedOver handed = given_up.get();
  EXPECT_EQ(handed.error, ETIMEDOUT);
  EXPECT_GT(handed.pieces, 64u) << "the game waited for the folder before a minute of recording was waiting";
  EXPECT_LT(handed.pieces, 1000u) << "the writer took a gigabyte that it could not write";
  abandon_capture_writer(writer, "");
  // The write under way fails once no one can read it; the writer then
  // closes its end and ends.
  close(ends[0]);
}

}  // namespace
