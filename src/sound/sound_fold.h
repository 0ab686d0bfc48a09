// Fold-down: a file's channels to stereo, each channel weighed by where the format places it.
#pragma once
#include <sndfile.h>

constexpr int SOUND_MOST_CHANNELS = 1024;  // libsndfile's own bound

struct sound_fold {
    int channels;
    float left[SOUND_MOST_CHANNELS], right[SOUND_MOST_CHANNELS];  // each channel's share of a side
};

// From the channel map the file gives (a WAV's channel mask, a CAF's layout), else from the order
// its format names for its count of channels (`format`: libsndfile's SF_INFO.format).
void sound_fold_choose(sound_fold *fold, SNDFILE *file, int format, int channels);
// `frames` of fold->channels each from `in`, as stereo into `out`.
void sound_fold_frames(const sound_fold *fold, const float *in, long frames, float *out);
