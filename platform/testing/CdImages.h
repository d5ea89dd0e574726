#pragma once
// BIN/CUE disc images written byte by byte for the tests of CD reading: every sector holds
// samples of its own, so a byte read from the wrong place shows.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CdDrive.h"

namespace cdimage {

inline void FillSector(uint8_t* sector, int32_t index)
{
    uint32_t x = 0x9e3779b9u * static_cast<uint32_t>(index + 1);
    for (int i = 0; i < kCdReadSectorBytes; ++i) {
        x = x * 1664525u + 1013904223u;
        sector[i] = static_cast<uint8_t>(x >> 24);
    }
}

struct Image {
    std::string cue;
    std::string bin;
    std::vector<uint8_t> bytes;  // the BIN file
};

// Tracks of the given lengths in sectors, one after another from sector 0; a negative length
// is a data track.
inline Image MakeImage(const std::string& dir, const std::vector<int>& tracks, const std::string& base = "disc")
{
    Image image;
    image.bin = dir + "/" + base + ".bin";
    image.cue = dir + "/" + base + ".cue";
    std::string cue = "FILE \"" + base + ".bin\" BINARY\r\n";
    int32_t at = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const int frames = std::abs(tracks[t]);
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d %s\r\n    INDEX 01 %02d:%02d:%02d\r\n", static_cast<int>(t + 1),
                      tracks[t] < 0 ? "MODE1/2352" : "AUDIO", at / 4500, at / 75 % 60, at % 75);
        cue += line;
        for (int i = 0; i < frames; ++i) {
            uint8_t sector[kCdReadSectorBytes];
            FillSector(sector, at + i);
            image.bytes.insert(image.bytes.end(), sector, sector + kCdReadSectorBytes);
        }
        at += frames;
    }
    std::ofstream(image.bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    std::ofstream(image.cue, std::ios::binary) << cue;
    return image;
}

} // namespace cdimage
