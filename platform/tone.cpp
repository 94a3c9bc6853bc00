#include "platform/tone.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>

#include <linux/kd.h>

#include "platform/files.h"
#include "platform/littleendian.h"
#include "platform/screen.h"

#ifdef KX_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <type_traits>
#endif

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a stop check is asked while a sound lasts.
constexpr int sliceMs = 5;
// Inside a tune, work between two sounds up to this long is taken from the next one.
constexpr int timelineSlackMs = 15;
// The PIT clock that the console's tone ioctl divides.
constexpr long pitHz = 1193180;
#ifdef KX_HAVE_ALSA
// The ALSA buffer: short, so that a key ends a tone quickly.
constexpr unsigned alsaLatencyUs = 40000;
constexpr int alsaChunkFrames = toneSampleRate / 100;
#endif
// A long-running robot records every yell; keep only the most recent tones.
constexpr size_t recordLimit = 100000;

std::recursive_mutex playMtx;  // one sound at a time; guards everything below

struct ToneState {
    bool modeSet = false;  // toneSetMode was called; otherwise KX_SOUND decides
    std::string mode;
    bool chosen = false;
    ToneBackend backend = ToneBackend::Silent;
    std::string alsaName = "default";
    bool fallbackNotice = false;
    // The end of the last wait, so that back-to-back sounds do not add up sleep overshoot.
    SteadyClock::time_point timelineEnd{};
    int tuneDepth = 0;
    // Recorder.
    std::string wavPath;
    bool realTime = true;
    std::vector<Tone> recorded;
    uint32_t wavSamples = 0;
#ifdef KX_HAVE_ALSA
    snd_pcm_t* pcm = nullptr;
    bool pcmFailed = false;  // this tune's open failed: the rest of it is silent
    SteadyClock::time_point pcmStart{};
    int64_t pcmFrames = 0;  // written since the open
#endif
};
ToneState st;

// --- timing

// Waits ms milliseconds, asking `stop` every slice. Inside a tune, a wait that starts
// right where the previous one ended is measured from that end, so the tune's length
// stays exact. Sets playedMs to the time waited.
bool timedWait(int ms, ToneStop stop, int& playedMs) {
    auto now = SteadyClock::now();
    auto start = now;
    if (st.tuneDepth > 0 && st.timelineEnd <= now &&
        now - st.timelineEnd < std::chrono::milliseconds(timelineSlackMs))
        start = st.timelineEnd;
    auto deadline = start + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        now = SteadyClock::now();
        if (stop && stop()) {
            st.timelineEnd = now;
            playedMs = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            return false;
        }
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<SteadyClock::duration>(deadline - now, std::chrono::milliseconds(sliceMs)));
    }
    st.timelineEnd = deadline;
    playedMs = ms;
    return true;
}

// --- square wave

// Sample n (from the tone's start) of a square wave: high on even half periods. Integer
// arithmetic keeps the average frequency exact whatever the sample rate.
int16_t squareSample(int hz, int64_t n) {
    if (hz <= 0)
        return 0;
    int64_t half = n * 2 * hz / toneSampleRate;
    return static_cast<int16_t>(half % 2 == 0 ? toneAmplitude : -toneAmplitude);
}

int64_t samplesFor(int ms) { return static_cast<int64_t>(ms) * toneSampleRate / 1000; }

// --- recorder

std::string wavHeader(uint32_t samples) {
    uint32_t dataBytes = samples * 2;
    std::string h = "RIFF";
    appendLe32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    appendLe32(h, 16);
    appendLe16(h, 1);  // PCM
    appendLe16(h, 1);  // mono
    appendLe32(h, toneSampleRate);
    appendLe32(h, toneSampleRate * 2);
    appendLe16(h, 2);
    appendLe16(h, 16);
    h += "data";
    appendLe32(h, dataBytes);
    return h;
}

// Appends a sound's samples and brings the header's sizes up to date, so the file is a
// valid WAV file after every tone.
void wavAppend(int hz, int ms) {
    if (st.wavPath.empty() || ms <= 0)
        return;
    FileHandle h;
    if (fileOpen(st.wavPath, true, h) != FileError::None || !h.seekEnd())
        return;
    int64_t n = samplesFor(ms);
    std::string data(static_cast<size_t>(n) * 2, '\0');
    for (int64_t i = 0; i < n; i++) {
        putLe16(reinterpret_cast<uint8_t*>(&data[static_cast<size_t>(2 * i)]),
                static_cast<uint16_t>(squareSample(hz, i)));
    }
    if (!h.writeAll(data.data(), data.size()))
        return;
    st.wavSamples += static_cast<uint32_t>(n);
    std::string header = wavHeader(st.wavSamples);
    // The recording is a test's and a SysOp's aid: a header that cannot be written
    // leaves the samples in place for the next tone's try.
    if (h.seek(0))
        (void)h.writeAll(header.data(), header.size());
}

void wavCreate() {
    if (st.wavPath.empty())
        return;
    st.wavSamples = 0;
    FileHandle h;
    if (fileCreate(st.wavPath, h) != FileError::None)
        return;
    std::string header = wavHeader(0);
    (void)h.writeAll(header.data(), header.size());  // rewritten after every tone
}

bool recorderPlay(int hz, int ms, ToneStop stop) {
    int played = ms;
    bool whole = true;
    if (st.realTime)
        whole = timedWait(ms, stop, played);
    else if (stop && stop())
        whole = false, played = 0;
    if (played <= 0)
        return whole;
    if (st.recorded.size() >= recordLimit)
        st.recorded.erase(st.recorded.begin(), st.recorded.begin() + recordLimit / 2);
    st.recorded.push_back(Tone{hz > 0 ? hz : 0, played});
    wavAppend(hz, played);
    return whole;
}

// --- Linux virtual console

bool onVirtualConsole() {
    char type = 0;
    return ioctl(0, KDGKBTYPE, &type) == 0;
}

// The console can sound only when the tone ioctl is allowed on it, too.
bool consoleUsable() { return onVirtualConsole() && ioctl(0, KIOCSOUND, 0) == 0; }

bool consolePlay(int hz, int ms, ToneStop stop) {
    int played = 0;
    if (hz <= 0)
        return timedWait(ms, stop, played);
    ioctl(0, KIOCSOUND, static_cast<unsigned long>(pitHz / hz));
    bool whole = timedWait(ms, stop, played);
    ioctl(0, KIOCSOUND, 0);
    return whole;
}

// --- ALSA

#ifdef KX_HAVE_ALSA
// ALSA prints its complaints to stderr, which is the SysOp's screen.
void alsaQuiet(const char*, int, const char*, int, const char*, ...) {}

// libasound's calls we make. The library is opened at the first sound, not linked:
// loading it cost every start (the robot's and the editor's) most of a millisecond,
// and most starts play nothing. Where it cannot be opened there is no ALSA device.
struct AlsaCalls {
    decltype(&::snd_lib_error_set_handler) setErrorHandler = nullptr;
    decltype(&::snd_pcm_open) open = nullptr;
    decltype(&::snd_pcm_nonblock) nonblock = nullptr;
    decltype(&::snd_pcm_set_params) setParams = nullptr;
    decltype(&::snd_pcm_writei) writei = nullptr;
    decltype(&::snd_pcm_recover) recover = nullptr;
    decltype(&::snd_pcm_prepare) prepare = nullptr;
    decltype(&::snd_pcm_drain) drain = nullptr;
    decltype(&::snd_pcm_drop) drop = nullptr;
    decltype(&::snd_pcm_close) close = nullptr;
};

// Null when the library or one of its calls is missing.
const AlsaCalls* alsaCalls() {
    static const AlsaCalls* const calls = []() -> const AlsaCalls* {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static AlsaCalls c;
        bool all = true;
        auto find = [&](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(lib, name));
            all = all && call != nullptr;
        };
        find(c.setErrorHandler, "snd_lib_error_set_handler");
        find(c.open, "snd_pcm_open");
        find(c.nonblock, "snd_pcm_nonblock");
        find(c.setParams, "snd_pcm_set_params");
        find(c.writei, "snd_pcm_writei");
        find(c.recover, "snd_pcm_recover");
        find(c.prepare, "snd_pcm_prepare");
        find(c.drain, "snd_pcm_drain");
        find(c.drop, "snd_pcm_drop");
        find(c.close, "snd_pcm_close");
        if (!all)
            return nullptr;
        c.setErrorHandler(alsaQuiet);
        return &c;
    }();
    return calls;
}

// Only where a device is open, which needed the calls.
const AlsaCalls& alsa() { return *alsaCalls(); }

snd_pcm_t* alsaOpen(const std::string& name) {
    if (!alsaCalls())
        return nullptr;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open: a device that another program holds must not hang us.
    if (alsa().open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (alsa().nonblock(pcm, 0) < 0 ||
        alsa().setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         toneSampleRate, 1, alsaLatencyUs) < 0) {
        alsa().close(pcm);
        return nullptr;
    }
    return pcm;
}

bool alsaProbe(const std::string& name) {
    snd_pcm_t* pcm = alsaOpen(name);
    if (!pcm)
        return false;
    alsa().close(pcm);
    return true;
}

// When the frames written so far will have sounded, by the wall clock.
SteadyClock::time_point alsaPlayedAt() {
    return st.pcmStart + std::chrono::microseconds(st.pcmFrames * 1000000 / toneSampleRate);
}

// A device that takes samples faster than it plays them (a null or network sink) must
// not make the tune rush: the writer is held back to the wall clock, one buffer ahead.
void alsaPace() {
    auto due = alsaPlayedAt() - std::chrono::microseconds(alsaLatencyUs);
    auto now = SteadyClock::now();
    if (now < due)
        std::this_thread::sleep_for(due - now);
}

void alsaClose(bool drain) {
    if (!st.pcm)
        return;
    if (drain) {
        alsa().drain(st.pcm);
        auto now = SteadyClock::now();
        if (now < alsaPlayedAt())
            std::this_thread::sleep_for(alsaPlayedAt() - now);
    } else {
        alsa().drop(st.pcm);
    }
    alsa().close(st.pcm);
    st.pcm = nullptr;
}

bool alsaWrite(const int16_t* buf, snd_pcm_uframes_t frames) {
    while (frames > 0) {
        snd_pcm_sframes_t w = alsa().writei(st.pcm, buf, frames);
        if (w < 0) {
            if (alsa().recover(st.pcm, static_cast<int>(w), 1) < 0)
                return false;
            continue;
        }
        buf += w;
        frames -= static_cast<snd_pcm_uframes_t>(w);
    }
    return true;
}

// Writes the sound in chunks of 10 ms, asking `stop` before each; a stop drops what the
// device still holds, so the sound ends at once.
bool alsaPlay(int hz, int ms, ToneStop stop) {
    if (!st.pcm && !st.pcmFailed) {
        st.pcm = alsaOpen(st.alsaName);
        st.pcmFailed = st.pcm == nullptr;
        st.pcmStart = SteadyClock::now();
        st.pcmFrames = 0;
    }
    if (!st.pcm) {
        int played = 0;
        bool whole = timedWait(ms, stop, played);
        if (st.tuneDepth == 0)
            st.pcmFailed = false;
        return whole;
    }
    int64_t total = samplesFor(ms);
    int16_t chunk[alsaChunkFrames];
    bool whole = true;
    for (int64_t done = 0; done < total;) {
        if (stop && stop()) {
            alsa().drop(st.pcm);
            alsa().prepare(st.pcm);
            st.pcmStart = SteadyClock::now();
            st.pcmFrames = 0;
            whole = false;
            break;
        }
        int n = static_cast<int>(std::min<int64_t>(alsaChunkFrames, total - done));
        for (int i = 0; i < n; i++)
            chunk[i] = squareSample(hz, done + i);
        if (!alsaWrite(chunk, static_cast<snd_pcm_uframes_t>(n))) {
            alsaClose(false);
            st.pcmFailed = true;
            break;
        }
        done += n;
        st.pcmFrames += n;
        alsaPace();
    }
    if (st.tuneDepth == 0) {
        alsaClose(whole);
        st.pcmFailed = false;
    }
    return whole;
}
#else
bool alsaProbe(const std::string&) { return false; }
#endif

// --- choice of the backend

bool validMode(std::string_view m) {
    return m == "auto" || m == "off" || m == "device" ||
           (m.starts_with("device:") && m.size() > 7) || (m.starts_with("wav:") && m.size() > 4);
}

void fallBack() {
    st.backend = ToneBackend::Silent;
    st.fallbackNotice = true;
}

void choose() {
    if (st.chosen)
        return;
    st.chosen = true;
    std::string mode = st.mode;
    if (!st.modeSet) {
        const char* env = std::getenv("KX_SOUND");
        mode = env && validMode(env) ? env : "auto";
    }
    st.alsaName = "default";
    if (mode == "off") {
        st.backend = ToneBackend::Silent;
    } else if (mode.starts_with("wav:")) {
        st.backend = ToneBackend::Recorder;
        st.wavPath = mode.substr(4);
        st.realTime = true;
        wavCreate();
    } else if (mode.starts_with("device")) {
        if (mode.size() > 7)
            st.alsaName = mode.substr(7);
        if (alsaProbe(st.alsaName))
            st.backend = ToneBackend::Alsa;
        else
            fallBack();
    } else if (consoleUsable()) {
        st.backend = ToneBackend::Console;
    } else if (alsaProbe(st.alsaName)) {
        st.backend = ToneBackend::Alsa;
    } else {
        fallBack();
    }
}

bool play(int hz, int ms, ToneStop stop) {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    choose();
    if (ms <= 0)
        return true;
    int played = 0;
    switch (st.backend) {
    case ToneBackend::Recorder: return recorderPlay(hz, ms, stop);
    case ToneBackend::Console: return consolePlay(hz, ms, stop);
#ifdef KX_HAVE_ALSA
    case ToneBackend::Alsa: return alsaPlay(hz, ms, stop);
#endif
    default: return timedWait(ms, stop, played);
    }
}

}  // namespace

bool toneBeep(int hz, int ms, ToneStop stop) { return play(hz, ms, stop); }

bool toneSilence(int ms, ToneStop stop) { return play(0, ms, stop); }

ToneTune::ToneTune() {
    playMtx.lock();
    if (st.tuneDepth++ == 0)
        st.timelineEnd = {};
}

ToneTune::~ToneTune() {
    if (--st.tuneDepth == 0) {
#ifdef KX_HAVE_ALSA
        alsaClose(true);
        st.pcmFailed = false;
#endif
    }
    playMtx.unlock();
}

bool toneSetMode(std::string_view mode) {
    if (!validMode(mode))
        return false;
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    st.modeSet = true;
    st.mode = std::string(mode);
    st.chosen = false;
    st.fallbackNotice = false;
    return true;
}

ToneBackend toneBackend() {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    choose();
    return st.backend;
}

bool toneTakeFallbackNotice() {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    choose();
    bool notice = st.fallbackNotice;
    st.fallbackNotice = false;
    return notice;
}

void toneUseRecorder(const std::string& wavPath, bool realTime) {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    st.chosen = true;
    st.fallbackNotice = false;
    st.backend = ToneBackend::Recorder;
    st.wavPath = wavPath;
    st.realTime = realTime;
    st.recorded.clear();
    wavCreate();
}

std::vector<Tone> toneRecorded() {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    return st.recorded;
}

void toneClearRecorded() {
    std::lock_guard<std::recursive_mutex> lk(playMtx);
    st.recorded.clear();
}

void alarmSound() {
    screenBell();
    toneBeep(880, 120);
}
