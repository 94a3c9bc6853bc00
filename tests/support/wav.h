// Reading back the WAV files of the tone recorder and measuring what they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"

struct WavFile {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

inline uint32_t wavLe(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// False when the file is not a plain 16-bit PCM WAV file whose sizes agree.
inline bool readWav(const std::string& path, WavFile& out) {
    std::string b = readBytes(path);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
        b.compare(36, 4, "data") != 0 || wavLe(b, 20, 2) != 1)
        return false;
    out.channels = static_cast<int>(wavLe(b, 22, 2));
    out.rate = static_cast<int>(wavLe(b, 24, 4));
    out.bits = static_cast<int>(wavLe(b, 34, 2));
    uint32_t dataBytes = wavLe(b, 40, 4);
    if (wavLe(b, 4, 4) != 36 + dataBytes || b.size() != 44 + dataBytes)
        return false;
    out.samples.clear();
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        out.samples.push_back(static_cast<int16_t>(wavLe(b, i, 2)));
    return true;
}

// A run of sound (no zero sample) or of silence (zero samples only).
struct WavSegment {
    bool sound = false;
    double ms = 0;
    double hz = 0;  // from the rising edges inside the run; 0 for silence
};

inline double wavFrequency(const std::vector<int16_t>& s, size_t from, size_t to, int rate) {
    std::vector<size_t> rising;
    for (size_t i = from + 1; i < to; i++)
        if (s[i - 1] < 0 && s[i] > 0)
            rising.push_back(i);
    if (rising.size() < 2)
        return 0;
    return static_cast<double>(rising.size() - 1) * rate /
           static_cast<double>(rising.back() - rising.front());
}

inline std::vector<WavSegment> wavSegments(const WavFile& w) {
    std::vector<WavSegment> out;
    const auto& s = w.samples;
    for (size_t i = 0; i < s.size();) {
        bool sound = s[i] != 0;
        size_t j = i;
        while (j < s.size() && (s[j] != 0) == sound)
            j++;
        WavSegment seg;
        seg.sound = sound;
        seg.ms = static_cast<double>(j - i) * 1000.0 / w.rate;
        seg.hz = sound ? wavFrequency(s, i, j, w.rate) : 0;
        out.push_back(seg);
        i = j;
    }
    return out;
}
