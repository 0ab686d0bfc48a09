// The null sink's monitor recorded through PipeWire's own protocol: each buffer stamped with the
// graph cycle that played it, which PipeWire's PulseAudio protocol does not tell its recordings.
#pragma once
#include <string>

struct monitor_recording;
struct pipewire_recorder;

// Records into `recording` (samples, times) from PipeWire's data thread; null, with `error` set,
// when no server answers or the stream is not linked within a minute.
pipewire_recorder *pipewire_recorder_start(monitor_recording *recording, std::string &error);
void pipewire_recorder_lock(pipewire_recorder *recorder);
void pipewire_recorder_unlock(pipewire_recorder *recorder);
void pipewire_recorder_stop(pipewire_recorder *recorder);
