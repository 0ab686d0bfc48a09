// Sound layer, web variant: the browser decodes the music file (Web Audio's decodeAudioData
// takes MP3, Ogg, Opus, FLAC and WAV) and plays it on an AudioContext. The position is what is
// heard: the context's clock less its output latency, from the moment the music started.
// Without any AudioContext the silent clock runs: real time from play, up to the music's length.
#include <emscripten.h>

#include <new>

#include "sound/sound.h"

struct sound_stream {
    int id;  // the page's record of the music (Module.sound.streams)
};

static sound_clock web_clock_in_use = SOUND_CLOCK_DEVICE;
static int web_rate = 44100;  // Hz, asked of the AudioContext

// Module.musicSpeed (a test's page address may set it) plays the music faster, clock and all.
EM_JS(int, web_audio_start, (int rate), {
    const S = Module.sound = Module.sound || {streams: {}, next: 1, ctx: null};
    S.speed = Module.musicSpeed > 0 ? Module.musicSpeed : 1;
    S.begin = function(m) {
        if (S.ctx) {
            const source = S.ctx.createBufferSource();
            source.buffer = m.buffer;
            source.playbackRate.value = S.speed;
            source.connect(S.ctx.destination);
            m.started = S.ctx.currentTime;
            source.start(m.started);
            m.source = source;
        } else {
            m.startedMs = performance.now();
        }
    };
    const Context = typeof AudioContext != 'undefined' ? AudioContext :
                    typeof webkitAudioContext != 'undefined' ? webkitAudioContext : null;
    if (!Context) return 0;
    try {
        S.ctx = new Context({sampleRate: rate, latencyHint: 'interactive'});
    } catch (e) {
        try { S.ctx = new Context(); } catch (e2) { S.ctx = null; return 0; }
    }
    if (S.ctx.state == 'suspended') S.ctx.resume().catch(() => {});
    return 1;
});

// 0 when the file cannot be read; a file the browser cannot decode keeps its position at 0.
EM_JS(int, web_music_open, (const char *path), {
    const S = Module.sound;
    let bytes;
    try { bytes = FS.readFile(UTF8ToString(path)); } catch (e) { return 0; }
    let decoder = S.ctx;
    if (!decoder) {
        try { decoder = new OfflineAudioContext(2, 1, 44100); } catch (e) { return 0; }
    }
    const id = S.next++;
    const m = S.streams[id] = {buffer: null, wanted: false, source: null, started: null, startedMs: null, length: 0};
    decoder.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)).then(buffer => {
        m.buffer = buffer;
        m.length = Math.floor(buffer.length * 1000 / buffer.sampleRate);
        if (m.wanted) S.begin(m);
    }, () => { m.failed = true; });
    return id;
});

// Playing starts as soon as the music is decoded; until then the position stays 0.
EM_JS(void, web_music_play, (int id), {
    const m = Module.sound.streams[id];
    if (!m || m.wanted) return;
    m.wanted = true;
    if (m.buffer) Module.sound.begin(m);
});

// ms, truncated; 0 before the start, the music's length after its end.
EM_JS(int, web_music_time, (int id), {
    const S = Module.sound, m = S.streams[id];
    if (!m) return 0;
    let seconds;
    if (m.started !== null) {
        const latency = S.ctx.outputLatency || S.ctx.baseLatency || 0;
        seconds = (S.ctx.currentTime - latency - m.started) * S.speed;
    } else if (m.startedMs !== null) {
        seconds = (performance.now() - m.startedMs) / 1000 * S.speed;
    } else {
        return 0;
    }
    return Math.max(0, Math.min(m.length, Math.floor(seconds * 1000)));
});

EM_JS(void, web_music_stop, (int id), {
    const m = Module.sound.streams[id];
    if (!m) return;
    m.wanted = false;
    if (m.source) {
        try { m.source.stop(); } catch (e) {}
        m.source.disconnect();
        m.source = null;
    }
});

EM_JS(void, web_music_close, (int id), {
    delete Module.sound.streams[id];
});

int sound_mix_rate(void) { return web_rate; }
sound_clock sound_active_clock(void) { return web_clock_in_use; }

bool sound_init(int mix_rate, int max_channels, unsigned flags)
{
    (void)max_channels;  // one stream plays at a time
    (void)flags;
    web_rate = mix_rate;
    bool opened = web_audio_start(mix_rate) != 0;
    web_clock_in_use = opened ? SOUND_CLOCK_DEVICE : SOUND_CLOCK_SILENT;
    return opened;
}

sound_stream *sound_stream_open(const char *path, unsigned mode, int memory_length)
{
    (void)mode;  // every stream is exact to the frame
    if (!path || memory_length != 0)
        return nullptr;
    int id = web_music_open(path);
    if (!id)
        return nullptr;
    sound_stream *stream = new (std::nothrow) sound_stream{id};
    if (!stream)
        web_music_close(id);
    return stream;
}

bool sound_stream_play(int channel, sound_stream *stream)
{
    if (!stream || channel != 0)
        return false;
    web_music_play(stream->id);
    return true;
}

int32_t sound_stream_time(sound_stream *stream) { return stream ? web_music_time(stream->id) : 0; }

bool sound_stream_stop(sound_stream *stream)
{
    if (!stream)
        return false;
    web_music_stop(stream->id);
    return true;
}

bool sound_stream_close(sound_stream *stream)
{
    if (!stream)
        return false;
    web_music_stop(stream->id);
    web_music_close(stream->id);
    delete stream;
    return true;
}
