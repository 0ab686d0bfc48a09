// Sound layer, web variant: the browser decodes the music file (Web Audio's decodeAudioData
// takes MP3, Ogg, Opus, FLAC and WAV), or the page hands it over already decoded, in pieces as
// it streams in, and it plays on an AudioContext. The position is what is
// heard: the context's clock less its output latency, from the moment the music started.
// Without any AudioContext, or while the context's clock stands still (no output device, a lost
// device, a suspended context), the silent clock runs on from where the music was: real time,
// up to the music's length. When the context's clock moves again the music resumes there.
#include <emscripten.h>

#include <new>

#include "sound/sound.h"

struct sound_stream {
    int id;  // the page's record of the music (Module.sound.streams)
};

static sound_clock web_clock_in_use = SOUND_CLOCK_NONE;  // until sound_init
static int web_rate = 44100;  // Hz, asked of the AudioContext

// Module.musicSpeed (a test's page address may set it) plays the music faster, clock and all.
// S.clock tells the page which clock runs, 'audio' or 'silent'; S.position the last position read.
// The page may have made the context already (within the visitor's click) and waited for its
// clock to move: S.clockMoved says whether it did.
EM_JS(int, web_audio_start, (int rate), {
    const S = Module.sound = Module.sound || {streams: {}, next: 1, ctx: null};
    S.speed = Module.musicSpeed > 0 ? Module.musicSpeed : 1;
    S.stallMs = 500;  // the context's clock standing still this long, in real ms, counts as stalled
    // Until the clock has first moved under the music, it may stand longer: a context that says
    // "running" may keep its clock still for a second or more at first. The music then starts
    // with its first sample once the clock moves, rather than from the silent clock's position.
    S.firstStallMs = S.clockMoved === false ? 500 : 4000;
    S.clock = 'silent';
    // Firefox answers outputLatency by asking its audio process while it holds its audio graph's
    // lock; when that crosses the audio callback the page's script waits for good (seen on a busy
    // machine on PulseAudio). There the position takes the base latency alone, a few ms early.
    S.asksOutputLatency = navigator.userAgent.indexOf('Firefox/') < 0;
    // The music is a list of pieces of decoded sound ({from: sample, buffer}, in order, back to
    // back), which may still grow while it plays (the page streams it). Each piece plays on the
    // context's clock at its own sample, counted in whole frames of the context so that one
    // piece begins on the frame where the one before it ends.
    S.stopSources = function(m) {
        for (const source of m.sources) {
            try { source.stop(); } catch (e) {}
            source.disconnect();
        }
        m.sources = [];
    };
    // A source is started ahead of the context's time as the page reads it: the page's script may
    // read a time that the audio thread has passed (Firefox updates it between the page's tasks,
    // and hands the start over after the task), and a source due in the past starts late, from
    // its beginning, behind the position.
    S.aheadS = 0.05;
    S.schedule = function(m, piece) {
        const rate = S.ctx.sampleRate, own = piece.buffer.sampleRate;
        const due = (Math.round(m.started * rate) + Math.round(piece.from / S.speed * rate / own)) / rate;
        const earliest = S.ctx.currentTime + S.aheadS;
        if (due + piece.buffer.duration / S.speed <= earliest) return;
        const source = S.ctx.createBufferSource();
        source.buffer = piece.buffer;
        source.playbackRate.value = S.speed;
        source.connect(S.ctx.destination);
        if (due >= earliest) source.start(due);
        else source.start(earliest, (earliest - due) * S.speed);  // late: from where the music will be then
        source.onended = () => {
            const i = m.sources.indexOf(source);
            if (i >= 0) m.sources.splice(i, 1), source.disconnect();
        };
        m.sources.push(source);
    };
    // The music from `offset` ms on, on the context's clock, a little ahead of its time now.
    S.play = function(m, offset) {
        S.stopSources(m);
        const now = S.ctx.currentTime;
        m.started = now + S.aheadS - offset / 1000 / S.speed;  // context time of the music's 0
        for (const piece of m.pieces) S.schedule(m, piece);
        m.seen = now;
        m.seenMs = performance.now();
        m.silentSince = null;
        S.clock = 'audio';
    };
    S.lengthOf = m => m.music ? m.music.length : m.length;  // ms
    // The silent clock from `from` ms on.
    S.silence = function(m, from) {
        m.silentFrom = from;
        m.silentSince = performance.now();
        S.clock = 'silent';
    };
    // The music's start waits for the page's next task, in which the context's time is read fresh
    // (the show's own start-up runs in the task that asks for it).
    S.begin = function(m) {
        if (!S.ctx) return S.silence(m, 0);
        setTimeout(() => {
            if (m.wanted && m.started === null && m.silentSince === null) S.play(m, 0);
        });
    };
    const Context = typeof AudioContext != 'undefined' ? AudioContext :
                    typeof webkitAudioContext != 'undefined' ? webkitAudioContext : null;
    if (S.ctx) return 1;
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
// The music the page decoded while it loaded (Module.preparedMusic) is taken as it is.
EM_JS(int, web_music_open, (const char *path), {
    const S = Module.sound;
    const stream = () => ({pieces: [], music: null, sources: [], wanted: false, started: null, seen: 0, seenMs: 0,
                           silentFrom: 0, silentSince: null, last: 0, length: 0});
    const prepared = Module.preparedMusic;
    if (prepared && prepared.path == UTF8ToString(path)) {
        const id = S.next++;
        const m = S.streams[id] = stream();
        m.music = prepared;
        m.pieces = prepared.pieces;
        prepared.onPiece = piece => {
            if (m.wanted && m.silentSince === null && m.started !== null && S.ctx) S.schedule(m, piece);
        };
        return id;
    }
    let bytes;
    try { bytes = FS.readFile(UTF8ToString(path)); } catch (e) { return 0; }
    let decoder = S.ctx;
    if (!decoder) {
        try { decoder = new OfflineAudioContext(2, 1, 44100); } catch (e) { return 0; }
    }
    const id = S.next++;
    const m = S.streams[id] = stream();
    decoder.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)).then(buffer => {
        m.pieces = [{from: 0, buffer}];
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
    if (m.pieces.length) Module.sound.begin(m);
});

// ms, truncated; 0 before the start, the music's length after its end; never going back.
EM_JS(int, web_music_time, (int id), {
    const S = Module.sound, m = S.streams[id];
    if (!m) return 0;
    const now = performance.now();
    if (m.silentSince !== null && S.ctx && m.pieces.length && S.ctx.currentTime != m.seen)
        S.play(m, m.last);  // the context's clock moves again: the music goes on from here
    let ms;
    if (m.silentSince !== null) {
        ms = m.silentFrom + (now - m.silentSince) * S.speed;
    } else if (m.started !== null) {
        const t = S.ctx.currentTime;
        if (t != m.seen) {
            m.seen = t;
            m.seenMs = now;
            m.moved = true;
        } else if (now - m.seenMs >= (m.moved ? S.stallMs : S.firstStallMs)) {
            S.silence(m, m.last);
            return S.position = m.last;
        }
        const latency = (S.asksOutputLatency ? S.ctx.outputLatency : 0) || S.ctx.baseLatency || 0;
        ms = (t - latency - m.started) * S.speed * 1000;
    } else {
        return 0;
    }
    m.last = Math.max(m.last, Math.min(S.lengthOf(m), Math.floor(ms)));
    return S.position = m.last;
});

EM_JS(void, web_music_stop, (int id), {
    const m = Module.sound.streams[id];
    if (!m) return;
    m.wanted = false;
    Module.sound.stopSources(m);
});

EM_JS(void, web_music_close, (int id), {
    delete Module.sound.streams[id];
});

int sound_mix_rate(void) { return web_rate; }
sound_clock sound_active_clock(void) { return web_clock_in_use; }
bool sound_release_output(void) { return true; }  // the page's audio ends with the page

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
