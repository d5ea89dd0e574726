/*
 * Nested chunks are written through a stack of open size fields: Begin leaves a zero size and
 * remembers its place, and End fills it in once the content is there. BuildAvi runs that builder
 * over the header lists, the frame data and the optional index in file order, and takes the index
 * offsets from the growing buffer as it goes. Each Begin needs its End in reverse order, or a size
 * lands in the wrong chunk.
 */
#pragma once
// AVI files the tests build byte by byte (no encoder needed): a RIFF builder and the test AVI.

#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

// A RIFF byte builder.
struct Riff {
    std::vector<uint8_t> b;
    std::vector<size_t> open;
    void Id(const char* id) { b.insert(b.end(), id, id + 4); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void Begin(const char* id, const char* type = nullptr)
    {
        Id(id);
        open.push_back(b.size());
        U32(0);
        if (type)
            Id(type);
    }
    // The size counts what follows the size field, a list's type included, but not the pad byte: a
    // chunk of 3 bytes stores 3 and takes 4. An enclosing list is closed later, so its size does
    // count that pad. Something must be open, since open.back() needs an element.
    void End()
    {
        const size_t at = open.back();
        open.pop_back();
        const uint32_t size = uint32_t(b.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(size >> (8 * i));
        if (size & 1)
            b.push_back(0);
    }
    void Chunk(const char* id, const std::vector<uint8_t>& data)
    {
        Begin(id);
        b.insert(b.end(), data.begin(), data.end());
        End();
    }
};

// The test AVI: `frames` video frames of 16 bytes (frame k filled with k), audio of 16-bit
// `channels` at `rate` in chunks of `audioFrames` frames (sample n of channel c = n * 2 + c),
// in "rec " groups or directly in "movi", with or without "idx1", the audio stream first or last.
struct AviSpec {
    uint32_t frames = 10;
    uint32_t usPerFrame = 40000;
    bool audio = true;
    bool recLists = false;
    bool index = true;
    bool audioFirst = false;
    uint16_t channels = 2;
    uint32_t rate = 8000;
    uint32_t audioFrames = 320;
};

inline std::vector<uint8_t> BuildAvi(const AviSpec& s)
{
    Riff r;
    r.Begin("RIFF", "AVI ");
    r.Begin("LIST", "hdrl");
    r.Begin("avih");
    r.U32(s.usPerFrame);
    r.U32(0);
    r.U32(0);
    r.U32(s.index ? 0x10 : 0);
    r.U32(s.frames);
    r.U32(0);
    r.U32(s.audio ? 2 : 1);
    r.U32(0);
    r.U32(64);
    r.U32(48);
    for (int i = 0; i < 4; ++i)
        r.U32(0);
    r.End();
    const int videoIndex = s.audio && s.audioFirst ? 1 : 0;
    // -1 matches no stream, so without audio the loop below writes only the video list.
    const int audioIndex = s.audio ? (s.audioFirst ? 0 : 1) : -1;
    auto videoList = [&] {
        r.Begin("LIST", "strl");
        r.Begin("strh");
        r.Id("vids");
        r.Id("DIB ");
        for (int i = 0; i < 3; ++i)
            r.U32(0);
        r.U32(s.usPerFrame);
        // Rate over scale is the frame rate: 1000000 / 40000 gives 25 frames a second.
        r.U32(1000000);
        r.U32(0);
        r.U32(s.frames);
        r.U32(16);
        r.U32(0);
        r.U32(0);
        for (int i = 0; i < 4; ++i)
            r.U16(0);
        r.End();
        r.Begin("strf");
        r.U32(40);
        r.U32(2);
        r.U32(2);
        r.U16(1);
        r.U16(32);
        r.U32(0);
        // 2 x 2 pixels of 4 bytes make the 16 bytes of a frame chunk.
        r.U32(16);
        for (int i = 0; i < 4; ++i)
            r.U32(0);
        r.End();
        r.End();
    };
    const uint16_t blockAlign = uint16_t(2 * s.channels);
    auto audioList = [&] {
        r.Begin("LIST", "strl");
        r.Begin("strh");
        r.Id("auds");
        r.U32(0);
        for (int i = 0; i < 3; ++i)
            r.U32(0);
        r.U32(blockAlign);
        // Divided by the scale before it this gives the sample rate: 32000 / 4 = 8000 with the
        // defaults.
        r.U32(blockAlign * s.rate);
        r.U32(0);
        r.U32(s.frames * s.audioFrames);
        r.U32(s.audioFrames * blockAlign);
        r.U32(0);
        r.U32(blockAlign);
        for (int i = 0; i < 4; ++i)
            r.U16(0);
        r.End();
        r.Begin("strf");
        r.U16(1);
        r.U16(s.channels);
        r.U32(s.rate);
        r.U32(s.rate * blockAlign);
        r.U16(blockAlign);
        r.U16(16);
        r.End();
        r.End();
    };
    for (int i = 0; i < (s.audio ? 2 : 1); ++i)
        if (i == audioIndex)
            audioList();
        else
            videoList();
    r.End();
    r.Begin("LIST", "movi");
    // Index offsets count from the "movi" type, not from the start of the file, so the first chunk
    // has offset 4.
    const size_t moviType = r.b.size() - 4;
    struct Entry {
        std::string id;
        uint32_t flags, offset, size;
    };
    std::vector<Entry> index;
    const std::string videoId = "0" + std::to_string(videoIndex) + "dc";
    const std::string audioId = "0" + std::to_string(audioIndex) + "wb";
    uint32_t sample = 0;
    for (uint32_t f = 0; f < s.frames; ++f) {
        if (s.recLists) {
            index.push_back({"rec ", 1, uint32_t(r.b.size() - moviType), 0});
            r.Begin("LIST", "rec ");
        }
        // Both values matter only with rec lists. Without them size() - 1 wraps around on the
        // first pass, and nothing reads it.
        const size_t listEntry = index.size() - 1;
        const size_t listAt = r.b.size() - 12;
        index.push_back({videoId, 0x10, uint32_t(r.b.size() - moviType), 16});
        r.Chunk(videoId.c_str(), std::vector<uint8_t>(16, uint8_t(f)));
        if (s.audio) {
            std::vector<uint8_t> pcm;
            // The counter runs on across channels and chunks and only its low 16 bits are stored,
            // so values repeat after 65536; the defaults end at 6399.
            for (uint32_t k = 0; k < s.audioFrames * s.channels; ++k, ++sample) {
                pcm.push_back(uint8_t(sample));
                pcm.push_back(uint8_t(sample >> 8));
            }
            index.push_back({audioId, 0, uint32_t(r.b.size() - moviType), uint32_t(pcm.size())});
            r.Chunk(audioId.c_str(), pcm);
        }
        if (s.recLists) {
            r.End();
            // The list's size is known only now: 4 for the type, 24 for the video chunk and 1288
            // for the audio chunk make 1316 with the defaults.
            index[listEntry].size = uint32_t(r.b.size() - listAt - 8);
        }
    }
    r.End();
    if (s.index) {
        r.Begin("idx1");
        for (const Entry& e : index) {
            r.Id(e.id.c_str());
            r.U32(e.flags);
            r.U32(e.offset);
            r.U32(e.size);
        }
        r.End();
    }
    r.End();
    return r.b;
}

} // namespace avitest
