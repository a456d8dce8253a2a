// Memory for the texts formatted during one frame. A fixed arena handed out
// front to back and emptied at the end of every frame, so formatting the
// overlay never touches the heap.
#pragma once

#include <cstddef>

inline constexpr size_t FRAME_SCRATCH_BYTES = 4096;

// printf-style formatting into this frame's scratch memory. The text lives
// until release_frame_scratch; if the arena is full the text is cut short.
const char* scratch_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

void release_frame_scratch();
