/*
 * Moves an offset through one static array, so a release lets later texts overwrite all earlier
 * ones.
 */
#include "app/frame_scratch.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace {

struct FrameScratch {
  std::array<char, FRAME_SCRATCH_BYTES> bytes;
  size_t used;
};

FrameScratch scratch;

}  // namespace

const char* scratch_format(const char* format, ...) {
  if (scratch.used >= scratch.bytes.size()) return "";
  char* text = scratch.bytes.data() + scratch.used;
  const size_t room = scratch.bytes.size() - scratch.used;
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(text, room, format, args);
  va_end(args);
  if (written < 0) {
    text[0] = '\0';
    return text;
  }
  const size_t taken = static_cast<size_t>(written) + 1;
  // vsnprintf returns the uncut length: with 10 bytes left and 25 characters to write, taken is
  // 26, but used grows by 10.
  scratch.used += taken < room ? taken : room;
  return text;
}

void release_frame_scratch() { scratch.used = 0; }
