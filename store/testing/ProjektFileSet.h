#pragma once
// The files of one hard-disk wave project, taken as a set: a step that replaces a project (an
// import or a Save As onto its name) must leave, after a kill and the next start's clean-up,
// every file of the set the old project's or every one the new project's, never a mix, and
// nothing else beside them. The project file carries the time it was written, so it is known
// by its size and the length it declares; the channel and overview files by their bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace projektset {

using Files = std::vector<std::vector<uint8_t>>;

// The files of `names` in `dir` (a missing one empty).
inline Files Read(const std::filesystem::path& dir, const std::vector<std::string>& names)
{
    Files now;
    for (const std::string& n : names) {
        std::ifstream in(dir / n, std::ios::binary);
        now.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return now;
}

// The length a project file declares in its wave header chunk; -1 when it has none.
inline int64_t DeclaredLength(const std::vector<uint8_t>& hdp)
{
    for (size_t i = 12; i + 16 <= hdp.size(); ++i)
        if (std::memcmp(hdp.data() + i, "SHDP", 4) == 0) {
            int64_t v = 0;
            std::memcpy(&v, hdp.data() + i + 8, 8);
            return v;
        }
    return -1;
}

inline bool IsProjektFile(const std::string& name)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    return ext.size() == 4 && (ext[1] | 0x20) == 'h' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'p';
}

inline bool Same(const std::string& name, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (IsProjektFile(name))
        return a.size() == b.size() && DeclaredLength(a) == DeclaredLength(b);
    return a == b;
}

// 0 when the set is the old one, 1 when it is the new one, -1 for a mix (or neither).
inline int Which(const std::vector<std::string>& names, const Files& now, const Files& old, const Files& fresh)
{
    bool isOld = true, isNew = true;
    for (size_t i = 0; i < names.size(); ++i) {
        isOld = isOld && Same(names[i], now[i], old[i]);
        isNew = isNew && Same(names[i], now[i], fresh[i]);
    }
    return isOld ? 0 : isNew ? 1 : -1;
}

// The names in `dir` other than `keep`: what a step left that nobody removes.
inline std::vector<std::string> Others(const std::filesystem::path& dir, const std::vector<std::string>& keep)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep)
            kept = kept || k == name;
        if (!kept)
            found.push_back(name);
    }
    return found;
}

// The bytes a WAV file's "data" chunk declares and the bytes the file holds behind its head:
// a header may never declare more than that.
inline bool WavDeclaresNoMoreThanItHolds(const std::vector<uint8_t>& wav)
{
    for (size_t i = 12; i + 8 <= wav.size();) {
        uint32_t size = 0;
        std::memcpy(&size, wav.data() + i + 4, 4);
        if (std::memcmp(wav.data() + i, "data", 4) == 0)
            return i + 8 + size <= wav.size();
        i += 8 + size + (size & 1);
    }
    return false;
}

} // namespace projektset
