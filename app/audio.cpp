#include "app/audio.h"

#include "app/app_state.h"
#include "app/platform.h"
#include "assets/embedded_assets.h"
#include "game/checked_index.h"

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
}

void update_music() {
  if (!music_is_playable(app.music)) return;
  // The stream loops by itself; this only restarts it if something stopped it.
  if (!IsMusicStreamPlaying(app.music)) PlayMusicStream(app.music);
  UpdateMusicStream(app.music);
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
