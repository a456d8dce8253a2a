/* Linked against the raylib the build is given, prints what that library
 * says of the two fixes the game's sound needs (cmake/raylib_fixes.cmake):
 * the revision of the fix for a PulseAudio device query answered with an
 * error (0: none), the device sample rate it was built with ("none": it does
 * not say, so it was built without our patch), and the version of the
 * miniaudio inside it (empty when the library does not export it).
 *
 * The references are weak: a library without a constant links all the same,
 * and the constant's address is then null (on ELF; a Windows program's
 * link fails instead, naming the constant). */
#include <stdio.h>

#include "raylib.h"

/* Where miniaudio talks to PulseAudio itself (Linux; ORVANEL_PROBE_SINK_FIX,
 * which the check sets): elsewhere there is no such query to mend, and
 * the line says -1. */
#if ORVANEL_PROBE_SINK_FIX
extern const int ma_pulse_info_error_fixed __attribute__((weak));
#endif
extern const unsigned int raudioDeviceSampleRate __attribute__((weak));
extern const char* ma_version_string(void) __attribute__((weak));

int main(void) {
  /* A static library's audio module, where both constants live when it has
   * them, is linked in only for a symbol it must supply. */
  void (*volatile audio)(void) = InitAudioDevice;
  (void)audio;
#if ORVANEL_PROBE_SINK_FIX
  printf("sink_fix=%d\n", &ma_pulse_info_error_fixed != NULL ? ma_pulse_info_error_fixed : 0);
#else
  printf("sink_fix=-1\n");
#endif
  if (&raudioDeviceSampleRate != NULL) {
    printf("device_rate=%u\n", raudioDeviceSampleRate);
  } else {
    printf("device_rate=none\n");
  }
  printf("miniaudio=%s\n", ma_version_string != NULL ? ma_version_string() : "");
  return 0;
}
