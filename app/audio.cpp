// The music is decoded whole at start-up and handed to the audio layer's
// mixer whenever it asks for more, on the mixer's own thread. Fed from the
// frame loop instead, its stream ran dry whenever a frame came late (a
// window being dragged, a stalled driver, a busy machine) and the music
// stopped until the loop ran again. It still plays through its own stream,
// so its volume, its conversion to the device's rate and its place among
// the library's voices are the library's as before.
#include "app/audio.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/app_state.h"
#include "app/platform.h"
#include "assets/embedded_assets.h"
#include "game/checked_index.h"

namespace {

// The whole track in the stream's own format (16-bit frames at its rate):
// written once at start-up, before the mixer is told to read it, and only
// read after. The library's lock, which attaching the reader takes and
// every mix holds, orders the two threads.
Wave decoded_music;

// Whether the mixer feeds the music from decoded_music. If the track could
// not be decoded whole, the frame loop feeds the stream instead, as the
// library does by itself.
bool music_fed_by_mixer = false;

// The player has left the game for now (a page whose tab is hidden): the
// music waits where it is, and the frame loop does not start it again.
bool music_resting = false;

// Runs on the mixer's thread, under the library's lock, whenever the
// music's stream needs `frames` more; it loops the track as the library
// loops a music stream, without a gap. The place in the track is the
// mixer's alone, so it lives here.
void feed_music(void* buffer, unsigned int frames) {
  static unsigned int place = 0;
  const size_t channels = decoded_music.channels;
  const auto* track = static_cast<const short*>(decoded_music.data);
  auto* out = static_cast<short*>(buffer);
  while (frames > 0) {
    const unsigned int run = std::min(frames, decoded_music.frameCount - place);
    std::memcpy(out, track + place * channels, run * channels * sizeof(short));
    out += run * channels;
    frames -= run;
    place = (place + run) % decoded_music.frameCount;
  }
}

// The same decoder the music's stream reads with, so the samples are the
// ones it would have played; the stream was opened for them and must
// still match them.
bool decode_whole_music(const AudioStream& stream) {
  decoded_music = LoadWaveFromMemory(".ogg", ASSET_MUSIC_OGG.data, static_cast<int>(ASSET_MUSIC_OGG.size));
  return IsWaveValid(decoded_music) && decoded_music.frameCount > 0 && decoded_music.sampleSize == 16 &&
         decoded_music.sampleSize == stream.sampleSize && decoded_music.sampleRate == stream.sampleRate &&
         decoded_music.channels == stream.channels;
}

}  // namespace

// The library accepts a music handle whose stream never got a buffer (no
// device), and its seek would then write through a null pointer.
static bool music_is_playable(const Music& music) {
  return sound_is_on() && IsMusicValid(music) && music.stream.buffer != nullptr;
}

void load_music() {
  if (!IsAudioDeviceReady()) return;
  app.music = LoadMusicStreamFromMemory(".ogg", ASSET_MUSIC_OGG.data, ASSET_MUSIC_OGG.size);
  if (!music_is_playable(app.music)) return;
  SeekMusicStream(app.music, 0.0f);
  SetMusicVolume(app.music, MUSIC_VOLUME);
  music_fed_by_mixer = decode_whole_music(app.music.stream);
  // The mixer then asks the feeder for every frame it plays of the music,
  // from the track's start; the library keeps the feeder on the stream
  // through a device closed and opened again.
  if (music_fed_by_mixer) SetAudioStreamCallback(app.music.stream, feed_music);
}

void update_music() {
  if (!music_is_playable(app.music) || music_resting) return;
  // The stream loops by itself; this only restarts it if something stopped
  // it, from where the mixer had fed it to.
  if (!IsMusicStreamPlaying(app.music)) PlayMusicStream(app.music);
  if (!music_fed_by_mixer) UpdateMusicStream(app.music);
}

void rest_music(bool resting) {
  if (resting == music_resting) return;
  music_resting = resting;
  if (!music_is_playable(app.music)) return;
  if (resting) {
    PauseMusicStream(app.music);
  } else {
    ResumeMusicStream(app.music);
  }
}

static void play(const Sound& sound) {
  if (sound_is_on() && IsSoundValid(sound)) PlaySound(sound);
}

void play_outcome_sound(MergeOutcome outcome, int64_t merge_sound_index) {
  switch (outcome) {
    case OVERSHOOT: play(app.lose_sound); break;
    case MERGED:
    case LEVEL_UP: play(at(app.merge_sounds, merge_sound_index)); break;
    case NONE: break;
  }
}
