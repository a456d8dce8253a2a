#include "app/asset_loading.h"

#include "app/app_state.h"
#include "assets/embedded_assets.h"

// Decoded images and waves are kept, as the textures and sounds made from
// them are, for the life of the process.
static Texture2D texture_from_png(const EmbeddedAsset& asset) {
  const Image image = LoadImageFromMemory(".png", asset.data, asset.size);
  return LoadTextureFromImage(image);
}

static Sound sound_from_wav(const EmbeddedAsset& asset) {
  const Wave wave = LoadWaveFromMemory(".wav", asset.data, asset.size);
  // Without a device the library could not make the sound's buffer anyway.
  if (!IsAudioDeviceReady()) return Sound{};
  return LoadSoundFromWave(wave);
}

void load_textures() {
  app.sheet = texture_from_png(ASSET_SPRITES_PNG);
  app.menu_art = texture_from_png(ASSET_MENU_PNG);
}

void load_sounds() {
  app.lose_sound = sound_from_wav(ASSET_LOSE_WAV);
  app.merge_sounds[0] = sound_from_wav(ASSET_MERGE0_WAV);
  app.merge_sounds[1] = sound_from_wav(ASSET_MERGE1_WAV);
  app.merge_sounds[2] = sound_from_wav(ASSET_MERGE2_WAV);
}
