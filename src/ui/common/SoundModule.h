#pragma once
// Sound files are played by a module of their own, parloo-sound, opened when the first sound
// plays: Qt Multimedia and the audio libraries under it cost the start as much as Qt's widgets,
// and most starts play nothing before the user signs in.
#include "conversation/SoundPlayer.h"

#include <memory>

namespace parloo {

// The module's one entry point: a new player, owned by the caller.
using NewSoundPlayer = SoundPlayer *(*)();
inline constexpr char kNewSoundPlayer[] = "parloo_new_sound_player";
inline constexpr char kSoundModuleName[] = "parloo-sound.so";

// Opens the module (beside the executable, else in the installed modules folder) and makes a
// player; nullptr, said once on standard error, when there is none: the program then plays no
// sound and goes on.
std::unique_ptr<SoundPlayer> LoadSoundPlayer();

}  // namespace parloo
