// A recording written on a thread of its own, away from the frame loop.
//
// The frame loop hands the GIF's bytes over in pieces; this thread writes
// them and, every megabyte, flushes them to the disk, noting how long each
// flush took. So at the end only the last megabyte is left to flush, and a
// folder that is slow (a USB stick, an SD card, a network share) costs no
// frame. A flush that never returns (a share gone away) keeps only this
// thread: the game plays on, and the shutdown's bound sees that the save
// has stopped moving.
//
// All the file's writes and flushes are made here, none on the game's
// side: on some filesystems (FUSE) a write, a close or a name removed waits
// for a flush under way on the same file, so a frame that wrote while this
// thread flushed would wait as long as the flush.
//
// The game's side (whichever thread holds the recording, as
// recording_handover.h rules) and this thread share only the fields below
// `lock`. The game frees the writer after joining its thread
// (finish_capture_writer), or leaves it for good (abandon_capture_writer);
// then the thread frees it itself, and nothing else touches it.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/capture/capture_files.h"
#include "app/capture/capture_storage.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/shutdown_bound.h"
#include "app/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes written between two flushes: one or two seconds of recording.
constexpr size_t FLUSH_EVERY_BYTES = size_t{1} << 20;
// Bytes taken and not yet written past which the game waits for the folder:
// more than a minute of recording.
constexpr size_t MOST_BYTES_WAITING = size_t{64} << 20;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

struct CaptureWriter {
  std::thread thread;
  int fd;           // the thread's alone while it runs
  std::mutex lock;  // guards the fields below
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> waiting;  // taken, not yet written, in order
  size_t waiting_bytes;
  int error;                    // errno of the first failed write or flush; 0 while none failed
  bool finishing;               // every byte is taken: write them, then end
  bool abandoned;               // the game let go: stop, close the file, remove `temp`, free this
  bool ended;                   // the thread has left its loop and touches nothing more
  std::string temp;             // the file's hidden name, once abandoned; empty for an unnamed file
  Clock::time_point last_step;  // when a write or a flush last completed
};

namespace {

// Flushes what is written to the disk; the time it took sets how long the
// shutdown waits for this folder. False, with errno set, on a failure that
// loses the file.
bool flush_to_disk(CaptureWriter* w, bool* can_flush) {
  const Clock::time_point start = Clock::now();
  if (flush_capture(w->fd, false)) {
    capture_step_done(seconds_since(start));
    return true;
  }
  // A file that cannot be flushed is only flushed at the end, as before; a
  // flush interrupted is tried again after the next megabyte.
  if (errno == EINVAL) *can_flush = false;
  return errno == EINVAL || errno == EINTR;
}

void end_abandoned(CaptureWriter* w) {
  if (!w->temp.empty()) remove_capture_name(w->temp.c_str());
  close_capture(w->fd);
  delete w;
}

void write_in_background(void* data) {
  auto* w = static_cast<CaptureWriter*>(data);
  size_t written = 0, flushed = 0;
  bool can_flush = true;
  std::unique_lock<std::mutex> hold(w->lock);
  for (;;) {
    w->changed.wait(hold, [w] { return !w->waiting.empty() || w->finishing || w->abandoned || w->error; });
    if (w->abandoned || w->error || w->waiting.empty()) break;
    std::vector<uint8_t> bytes = std::move(w->waiting.front());
    w->waiting.pop_front();
    hold.unlock();
    int error = 0;
    if (write_fully(w->fd, bytes.data(), bytes.size())) {
      written += bytes.size();
      capture_step_done(0);
    } else {
      error = errno;
    }
    hold.lock();
    // No flush once the game is finishing: it flushes the whole file itself.
    if (!error && can_flush && !w->finishing && !w->abandoned && written - flushed >= FLUSH_EVERY_BYTES) {
      flushed = written;
      hold.unlock();
      if (!flush_to_disk(w, &can_flush)) error = errno;
      hold.lock();
    }
    w->waiting_bytes -= bytes.size();
    if (error && !w->error) w->error = error;
    w->last_step = Clock::now();
    w->changed.notify_all();
  }
  if (w->abandoned) {
    hold.unlock();
    // The thread, detached, ends with the writer it frees.
    end_abandoned(w);
    return;
  }
  w->ended = true;
  w->changed.notify_all();
}

}  // namespace

CaptureWriter* start_capture_writer(int fd) {
  auto* w = new CaptureWriter{};
  w->fd = fd;
  w->last_step = Clock::now();
  // Requests to end the game are for the threads that act on them, not for
  // one that may sit in a flush for good.
  if (!start_quiet_thread(&w->thread, write_in_background, w)) {
    const int error = errno;
    delete w;
    errno = error;
    return nullptr;
  }
  return w;
}

bool capture_writer_take(CaptureWriter* w, std::vector<uint8_t>* bytes) {
  std::unique_lock<std::mutex> hold(w->lock);
  // Far behind: wait for the folder, as a game writing itself would, but
  // only while it keeps taking the bytes.
  while (!w->error && w->waiting_bytes > MOST_BYTES_WAITING) {
    const Clock::time_point give_up =
        w->last_step + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(save_allowance()));
    if (Clock::now() >= give_up) w->error = ETIMEDOUT;
    else w->changed.wait_until(hold, give_up);
  }
  if (w->error) {
    bytes->clear();
    errno = w->error;
    return false;
  }
  w->waiting_bytes += bytes->size();
  w->waiting.push_back(std::move(*bytes));
  bytes->clear();
  w->changed.notify_all();
  return true;
}

bool finish_capture_writer(CaptureWriter* w) {
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->finishing = true;
    w->changed.notify_all();
  }
  w->thread.join();
  const int error = w->error;
  delete w;
  if (error) errno = error;
  return error == 0;
}

void abandon_capture_writer(CaptureWriter* w, const char* temp) {
  std::unique_lock<std::mutex> hold(w->lock);
  if (w->ended) {
    // The thread has stopped on a failure: nothing keeps the file.
    hold.unlock();
    w->thread.join();
    w->temp = temp;
    end_abandoned(w);
    return;
  }
  // Detached while the lock is held, before the thread can see it is
  // abandoned: from the moment the lock is let go the thread may free the
  // writer, its std::thread with it.
  w->thread.detach();
  w->temp = temp;
  w->abandoned = true;
  w->changed.notify_all();
}

void capture_step_done(double flush_seconds) { shutdown_moved(flush_seconds); }
