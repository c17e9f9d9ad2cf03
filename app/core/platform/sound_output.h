#pragma once

#include <QString>

// Whether this machine has somewhere to play sound. Players that find none are told so
// (the web engine, mpv) instead of trying to open a device for every stream: on a machine
// without one (a server, a virtual machine, a headless session) each try costs seconds.
namespace SoundOutput {

// True with a sound server's socket (PulseAudio, or PipeWire's Pulse service) or a sound
// card. `asoundCards` is the text of /proc/asound/cards (empty when it is missing),
// `runtimeDir` the user's runtime folder and `pulseServer` the PULSE_SERVER variable.
bool available(const QString& asoundCards, const QString& runtimeDir, const QString& pulseServer);

// The same for this machine, looked up once (always true off Linux).
bool available();

} // namespace SoundOutput
