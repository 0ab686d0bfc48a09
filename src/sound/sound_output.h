// An audio output the output keeper plays through, and the platform's table of them, tried in
// order (sound_outputs_linux.cpp, sound_outputs_windows.cpp). Its callback hands out frames with
// sound_device_fill (sound_clock_device.h).
#pragma once

struct sound_output_ops {
    const char *name;
    bool (*open)(int mix_rate);  // on the keeper: waits as long as the server does
    void (*close)(void);
    void (*lock)(void);          // keeps the callback out until unlock
    void (*unlock)(void);
    void (*play)(bool on);       // opened paused
    bool (*gone)(void);          // the server went away, or the output was closed behind the layer's back
};

// Each output where the environment wants it, the last wanted everywhere.
struct sound_output_choice {
    const sound_output_ops *output;
    bool (*wanted)(void);
};
extern const sound_output_choice sound_outputs[];
extern const int sound_output_count;
