// Fold-down: ITU-R BS.775's coefficients, as players apply them: front left and right to their
// own side whole, centres and surrounds at -3 dB into both sides or their own, the LFE left out.
// Mono plays on both sides whole, stereo as it is.
#include "sound/sound_fold.h"

static const float minus_3_db = 0.70710678f;  // 1/sqrt(2)

enum side { on_left, on_right, in_the_middle, left_out };

struct placing {
    side where;
    float weight;
};

static placing place(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return {on_left, 1.0f};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return {on_right, 1.0f};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return {on_left, minus_3_db};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return {on_right, minus_3_db};
    case SF_CHANNEL_MAP_LFE:
        return {left_out, 0.0f};
    default:  // centres, mono among others, and what has no place
        return {in_the_middle, minus_3_db};
    }
}

enum {
    FL = SF_CHANNEL_MAP_FRONT_LEFT, FR = SF_CHANNEL_MAP_FRONT_RIGHT, FC = SF_CHANNEL_MAP_FRONT_CENTER,
    LFE = SF_CHANNEL_MAP_LFE, BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT,
    BC = SF_CHANNEL_MAP_REAR_CENTER, SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT,
};

// WAVE_FORMAT_EXTENSIBLE's mask bits in order: a WAV without a mask has its first channels.
static const int wav_order[] = {FL, FR, FC, LFE, BL, BR, SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, BC, SL, SR, SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER, SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER, SF_CHANNEL_MAP_TOP_REAR_RIGHT};

// The orders for 3 to 8 channels: Vorbis's (which Opus's mapping family 1 takes), and FLAC's.
static const int vorbis_orders[6][8] = {
    {FL, FC, FR}, {FL, FR, BL, BR}, {FL, FC, FR, BL, BR}, {FL, FC, FR, BL, BR, LFE},
    {FL, FC, FR, SL, SR, BC, LFE}, {FL, FC, FR, SL, SR, BL, BR, LFE}};
static const int flac_orders[6][8] = {
    {FL, FR, FC}, {FL, FR, BL, BR}, {FL, FR, FC, BL, BR}, {FL, FR, FC, LFE, BL, BR},
    {FL, FR, FC, LFE, BC, SL, SR}, {FL, FR, FC, LFE, BL, BR, SL, SR}};

static int default_position(int format, int channels, int c)
{
    int major = format & SF_FORMAT_TYPEMASK, minor = format & SF_FORMAT_SUBMASK;
    bool vorbis_like = major == SF_FORMAT_OGG && (minor == SF_FORMAT_VORBIS || minor == SF_FORMAT_OPUS);
    if (channels >= 3 && channels <= 8 && vorbis_like)
        return vorbis_orders[channels - 3][c];
    if (channels >= 3 && channels <= 8 && major == SF_FORMAT_FLAC)
        return flac_orders[channels - 3][c];
    if (channels == 2)
        return c == 0 ? FL : FR;
    int known = (int)(sizeof wav_order / sizeof wav_order[0]);
    return c < known ? wav_order[c] : SF_CHANNEL_MAP_INVALID;
}

void sound_fold_choose(sound_fold *fold, SNDFILE *file, int format, int channels)
{
    int map[SOUND_MOST_CHANNELS];
    fold->channels = channels;
    bool mapped = channels > 1 && channels <= SOUND_MOST_CHANNELS &&
                  sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map, (int)sizeof(int) * channels) == SF_TRUE;
    for (int c = 0; c < channels && c < SOUND_MOST_CHANNELS; c++) {
        placing p = place(mapped ? map[c] : default_position(format, channels, c));
        fold->left[c] = p.where == on_left || p.where == in_the_middle ? p.weight : 0.0f;
        fold->right[c] = p.where == on_right || p.where == in_the_middle ? p.weight : 0.0f;
    }
}

// Sums past full scale are clipped there, as the output would; a sum that is not a number stays
// so, for the output's own guard.
static float clipped(float value) { return value > 1.0f ? 1.0f : value < -1.0f ? -1.0f : value; }

void sound_fold_frames(const sound_fold *fold, const float *in, long frames, float *out)
{
    int channels = fold->channels;
    for (long f = 0; f < frames; f++) {
        const float *frame = in + f * channels;
        if (channels <= 2) {
            out[2 * f] = frame[0];
            out[2 * f + 1] = frame[channels - 1];
            continue;
        }
        float left = 0, right = 0;
        for (int c = 0; c < channels; c++) {
            left += fold->left[c] * frame[c];
            right += fold->right[c] * frame[c];
        }
        out[2 * f] = clipped(left);
        out[2 * f + 1] = clipped(right);
    }
}
