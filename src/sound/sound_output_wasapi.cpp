// WASAPI's output (Windows): a shared-mode stream on the default render device, filled on a thread
// of its own each time the device's event says there is room. IAudioClock gives the device's
// position with the performance counter's time of it, so the heard clock learns what waits ahead
// of each buffer, which SDL 1.2's DirectSound and waveout outputs cannot tell.
#include "sound/sound_output_wasapi.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/sound_clock_device.h"
#include "sound/sound_time.h"

// The device's smallest buffer (0 asks for it; Wine's is three of its 10 ms periods), filled
// whole at each event, as SDL 2's and mpv's outputs do. The device's position tells what waits
// ahead, whatever the buffer; but under Wine it counts the whole of Wine's buffer as still to be
// played, while the frames in it are heard sooner: with a 100 ms buffer the clock ran 60 ms
// behind the music heard, with the smallest 10 ms ahead of it (bench/README.md).
constexpr REFERENCE_TIME wasapi_buffer_duration = 0;
constexpr DWORD wasapi_wait_ms = 2000;  // a device that does not ask for so long is looked at again
constexpr int music_frame_bytes = 4;    // 16-bit stereo, as the hand-out writes it
constexpr int music_pull_frames = 1024;  // the most pulled through the resampler at a time

// What the render thread writes the device's frames as, when it is not the music's own format.
enum class device_sample { float32, int16, int24, int32 };

// Made and ended on the render thread alone, which holds every COM object.
static IAudioClient *wasapi_client;
static IAudioRenderClient *wasapi_render;
static IAudioClock *wasapi_clock;
static HANDLE wasapi_room_event;     // the device's: room in its buffer
static UINT32 wasapi_buffer_frames;  // the device's buffer, in its frames
static UINT64 wasapi_clock_frequency;  // the clock's position units a second
// The device's format where the layer converts (resampler not null): rate, channels, samples.
static SRC_STATE *wasapi_resampler;
static double wasapi_ratio;  // device frames per music frame
static int wasapi_channels, wasapi_sample_bytes;
static device_sample wasapi_sample;
static std::vector<float> wasapi_converted;  // stereo at the device's rate, not yet in its buffer
static int64_t wasapi_fed;  // music frames (the music and silence) sent on to the device since open

// Shared with the keeper.
static int wasapi_music_rate;
static std::thread wasapi_thread;
static HANDLE wasapi_stop_event;           // set by close: the render thread ends
static std::mutex wasapi_fill_lock;        // held by the keeper to keep the fill out
static std::atomic<bool> wasapi_playing;   // the fill hands out the stream; else silence
static std::atomic<bool> wasapi_lost;      // a call failed: the device was invalidated or went away

bool sound_wasapi_wanted(void)
{
    const char *driver = getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || !strcmp(driver, "wasapi");
}

template <class com_object> static void release(com_object *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Music frames that wait ahead of the next one sent on: what was sent on since open, less what the
// device's clock says it has played at the time the counter stamped (in 100-ns units, as the
// performance counter that the layer's monotonic clock also reads). Never fewer than none.
static bool heard_now(int64_t &queued, int64_t &stamp_ns)
{
    UINT64 position = 0, stamp = 0;
    if (FAILED(wasapi_clock->GetPosition(&position, &stamp)) || wasapi_clock_frequency == 0)
        return false;
    int64_t heard = (int64_t)(position / wasapi_clock_frequency) * wasapi_music_rate +
                    (int64_t)(position % wasapi_clock_frequency) * wasapi_music_rate / (int64_t)wasapi_clock_frequency;
    queued = std::max<int64_t>(wasapi_fed - heard, 0);
    stamp_ns = (int64_t)stamp * 100;
    return true;
}

// `frames` music frames: the stream's while it plays, else silence; false when the clock failed.
static bool pull_music(int16_t *out, int64_t frames)
{
    bool ok = true;
    if (wasapi_playing.load()) {
        std::lock_guard<std::mutex> hold(wasapi_fill_lock);
        int64_t queued, stamp_ns;
        ok = heard_now(queued, stamp_ns);
        if (ok && wasapi_playing.load())
            sound_device_fill(out, frames, stamp_ns, queued);
        else
            memset(out, 0, (size_t)frames * music_frame_bytes);
    } else {
        memset(out, 0, (size_t)frames * music_frame_bytes);
    }
    wasapi_fed += frames;
    return ok;
}

// One sample in [-1, 1] as the device takes it, clipped, little-endian.
static void put_sample(BYTE *at, float value)
{
    double clipped = std::clamp<double>(value, -1.0, 1.0);
    switch (wasapi_sample) {
    case device_sample::float32: {
        float stored = (float)clipped;
        memcpy(at, &stored, 4);
        break;
    }
    case device_sample::int16: {
        int16_t stored = (int16_t)std::lrint(std::min(clipped * 32768.0, 32767.0));
        memcpy(at, &stored, 2);
        break;
    }
    case device_sample::int24: {
        int32_t stored = (int32_t)std::lrint(std::min(clipped * 8388608.0, 8388607.0));
        at[0] = (BYTE)stored, at[1] = (BYTE)(stored >> 8), at[2] = (BYTE)(stored >> 16);
        break;
    }
    case device_sample::int32: {
        int32_t stored = (int32_t)std::llrint(std::min(clipped * 2147483648.0, 2147483647.0));
        memcpy(at, &stored, 4);
        break;
    }
    }
}

// The converted stereo into the device's channels: left and right into its first two (the front
// pair), their mean for a single channel, silence in the others.
static void put_frames(BYTE *out, int64_t frames)
{
    for (int64_t i = 0; i < frames; i++)
        for (int c = 0; c < wasapi_channels; c++) {
            float left = wasapi_converted[2 * i], right = wasapi_converted[2 * i + 1];
            float value = wasapi_channels == 1 ? (left + right) / 2 : c == 0 ? left : c == 1 ? right : 0.0f;
            put_sample(out + (i * wasapi_channels + c) * wasapi_sample_bytes, value);
        }
    wasapi_converted.erase(wasapi_converted.begin(), wasapi_converted.begin() + 2 * frames);
}

// `frames` device frames converted from the music: pulled a chunk at a time through the
// resampler, what it gives beyond them kept for the next buffer.
static bool convert_music(BYTE *out, int64_t frames)
{
    static int16_t music[music_pull_frames * 2];
    static float music_float[music_pull_frames * 2];
    std::vector<float> resampled;
    bool ok = true;
    while ((int64_t)wasapi_converted.size() / 2 < frames) {
        int64_t wanted = (int64_t)std::ceil((double)(frames - (int64_t)wasapi_converted.size() / 2) / wasapi_ratio);
        int64_t count = std::clamp<int64_t>(wanted, 1, music_pull_frames);
        ok = pull_music(music, count) && ok;
        for (int64_t i = 0; i < 2 * count; i++)
            music_float[i] = (float)music[i] / 32768.0f;
        resampled.resize((size_t)(2 * (count * wasapi_ratio + 64)));
        SRC_DATA data = {};
        data.data_in = music_float;
        data.input_frames = (long)count;
        data.data_out = resampled.data();
        data.output_frames = (long)(resampled.size() / 2);
        data.src_ratio = wasapi_ratio;
        if (src_process(wasapi_resampler, &data) != 0)
            return false;
        wasapi_converted.insert(wasapi_converted.end(), resampled.begin(), resampled.begin() + 2 * data.output_frames_gen);
    }
    put_frames(out, frames);
    return ok;
}

// All the room in the device's buffer filled; false when a call failed.
static bool render_room(void)
{
    UINT32 padding = 0;
    if (FAILED(wasapi_client->GetCurrentPadding(&padding)))
        return false;
    UINT32 room = wasapi_buffer_frames - std::min(padding, wasapi_buffer_frames);
    if (room == 0)
        return true;
    BYTE *out = nullptr;
    if (FAILED(wasapi_render->GetBuffer(room, &out)))
        return false;
    bool ok = wasapi_resampler ? convert_music(out, room) : pull_music((int16_t *)out, room);
    return SUCCEEDED(wasapi_render->ReleaseBuffer(room, 0)) && ok;
}

// The device's format as the layer writes it: float, or integers of 16, 24 or 32 bits (as the
// WAVEFORMATEXTENSIBLE's subformat says, whose GUID is the format tag's), any channels.
static bool take_device_format(const WAVEFORMATEX *format)
{
    WORD tag = format->wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22)
        tag = (WORD)((const WAVEFORMATEXTENSIBLE *)format)->SubFormat.Data1;
    if (format->nChannels < 1 || format->nBlockAlign % format->nChannels != 0 || format->nSamplesPerSec < 1)
        return false;
    wasapi_channels = format->nChannels;
    wasapi_sample_bytes = format->nBlockAlign / format->nChannels;
    if (tag == WAVE_FORMAT_IEEE_FLOAT && wasapi_sample_bytes == 4)
        wasapi_sample = device_sample::float32;
    else if (tag == WAVE_FORMAT_PCM && wasapi_sample_bytes == 2)
        wasapi_sample = device_sample::int16;
    else if (tag == WAVE_FORMAT_PCM && wasapi_sample_bytes == 3)
        wasapi_sample = device_sample::int24;
    else if (tag == WAVE_FORMAT_PCM && wasapi_sample_bytes == 4)
        wasapi_sample = device_sample::int32;  // 24 valid bits in 32 too: the low byte is then dropped
    else
        return false;
    wasapi_ratio = (double)format->nSamplesPerSec / wasapi_music_rate;
    int error = 0;
    wasapi_resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    return wasapi_resampler != nullptr;
}

static bool activate_client(IMMDevice *device)
{
    release(wasapi_client);
    return SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, (void **)&wasapi_client));
}

// The music's own 16-bit stereo, converted by Windows where it offers to (AUTOCONVERTPCM, since
// Windows 7), or taken as it is (a device whose mix format it is; Wine's PulseAudio driver takes
// any); else the device's mix format, which the layer converts to itself.
static bool initialise_client(IMMDevice *device)
{
    WAVEFORMATEX music = {};
    music.wFormatTag = WAVE_FORMAT_PCM;
    music.nChannels = 2;
    music.nSamplesPerSec = (DWORD)wasapi_music_rate;
    music.wBitsPerSample = 16;
    music.nBlockAlign = music_frame_bytes;
    music.nAvgBytesPerSec = (DWORD)wasapi_music_rate * music_frame_bytes;
    const DWORD stream_flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST;
    const DWORD convert_flags = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    for (DWORD flags : {stream_flags | convert_flags, stream_flags})
        if (activate_client(device) && SUCCEEDED(wasapi_client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags,
                                                                          wasapi_buffer_duration, 0, &music, nullptr)))
            return true;
    WAVEFORMATEX *mix = nullptr;
    if (!activate_client(device) || FAILED(wasapi_client->GetMixFormat(&mix)))
        return false;
    bool taken = take_device_format(mix) &&
                 SUCCEEDED(wasapi_client->Initialize(AUDCLNT_SHAREMODE_SHARED, stream_flags, wasapi_buffer_duration, 0,
                                                     mix, nullptr));
    CoTaskMemFree(mix);
    return taken;
}

// The default render device's stream, initialised, its buffer full of silence, started.
static bool start_device(void)
{
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *device = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                (void **)&devices)))
        return false;
    bool found = SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device));
    release(devices);
    bool initialised = found && initialise_client(device);
    release(device);
    wasapi_room_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return initialised && wasapi_room_event && SUCCEEDED(wasapi_client->SetEventHandle(wasapi_room_event)) &&
           SUCCEEDED(wasapi_client->GetBufferSize(&wasapi_buffer_frames)) &&
           SUCCEEDED(wasapi_client->GetService(__uuidof(IAudioRenderClient), (void **)&wasapi_render)) &&
           SUCCEEDED(wasapi_client->GetService(__uuidof(IAudioClock), (void **)&wasapi_clock)) &&
           SUCCEEDED(wasapi_clock->GetFrequency(&wasapi_clock_frequency)) && render_room() &&
           SUCCEEDED(wasapi_client->Start());
}

static void end_device(void)
{
    if (wasapi_client)
        wasapi_client->Stop();
    release(wasapi_clock);
    release(wasapi_render);
    release(wasapi_client);
    if (wasapi_room_event)
        CloseHandle(wasapi_room_event);
    wasapi_room_event = nullptr;
    if (wasapi_resampler)
        src_delete(wasapi_resampler);
    wasapi_resampler = nullptr;
    wasapi_converted.clear();
}

// Fills the buffer at each of the device's events until close; a failed call ends it as a loss.
static void render_until_stopped(void)
{
    HANDLE events[] = {wasapi_stop_event, wasapi_room_event};
    for (;;) {
        DWORD woke = WaitForMultipleObjects(2, events, FALSE, wasapi_wait_ms);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            break;
        if (woke == WAIT_OBJECT_0 + 1 && !render_room())
            break;
    }
    if (WaitForSingleObject(wasapi_stop_event, 0) != WAIT_OBJECT_0)
        wasapi_lost = true;
}

// The render thread: the device started (the answer to open), filled until close, let go of.
static void run_device(std::promise<bool> *answer)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD task = 0;
    HANDLE priority = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);  // where Windows offers it
    bool started = SUCCEEDED(com) && start_device();
    answer->set_value(started);
    if (started)
        render_until_stopped();
    end_device();
    if (priority)
        AvRevertMmThreadCharacteristics(priority);
    if (SUCCEEDED(com))
        CoUninitialize();
}

// False when there is no render device, or it takes no stream the layer can write.
static bool wasapi_open(int mix_rate)
{
    wasapi_music_rate = mix_rate;
    wasapi_fed = 0;
    wasapi_playing = false;
    wasapi_lost = false;
    wasapi_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wasapi_stop_event)
        return false;
    std::promise<bool> answer;
    std::future<bool> started = answer.get_future();
    wasapi_thread = std::thread(run_device, &answer);
    if (started.get())
        return true;
    wasapi_thread.join();
    CloseHandle(wasapi_stop_event);
    wasapi_stop_event = nullptr;
    return false;
}

static void wasapi_close(void)
{
    if (!wasapi_stop_event)
        return;
    SetEvent(wasapi_stop_event);
    wasapi_thread.join();
    CloseHandle(wasapi_stop_event);
    wasapi_stop_event = nullptr;
}

static void wasapi_lock(void) { wasapi_fill_lock.lock(); }
static void wasapi_unlock(void) { wasapi_fill_lock.unlock(); }
static void wasapi_play(bool on) { wasapi_playing = on; }
static bool wasapi_gone(void) { return wasapi_lost.load(); }

const sound_output_ops sound_output_wasapi = {"WASAPI", wasapi_open, wasapi_close, wasapi_lock,
                                              wasapi_unlock, wasapi_play, wasapi_gone};
