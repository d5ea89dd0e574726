/*
 * Keeps two copies of each input's path: the current one, and the one last read from or written to
 * the settings. Loading and setting pass the current path on to the device configuration through
 * Apply; saving compares the copies.
 */
#include "store/VirtualInputFiles.h"

#include "platform/VirtualDevices.h"
#include "store/AppProfile.h"

namespace {

constexpr const char* kSection = "Paths";
constexpr const char* kKeys[VirtualWaveInCount] = {"VirtualInputFile1", "VirtualInputFile2"};

std::string gFiles[VirtualWaveInCount];
std::string gLoaded[VirtualWaveInCount];

void Apply(int index)
{
    VirtualWaveConfig& config = VirtualWaveInConfig(index);
    config.source = gFiles[index].empty() ? VirtualSource::Tone : VirtualSource::WavFile;
    // Also assigned for the tone, so that no earlier path stays behind.
    config.wavPath = gFiles[index];
}

bool Valid(int index)
{
    return index >= 0 && index < VirtualWaveInCount;
}

} // namespace

const std::string& VirtualInputFile(int index)
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string none;
    return Valid(index) ? gFiles[index] : none;
}

void SetVirtualInputFile(int index, const std::string& path)
{
    if (!Valid(index))
        return;
    gFiles[index] = path;
    Apply(index);
}

void LoadVirtualInputFiles()
{
    for (int i = 0; i < VirtualWaveInCount; ++i) {
        gFiles[i] = gLoaded[i] = GetIniString(kSection, kKeys[i], "");
        Apply(i);
    }
}

void SaveVirtualInputFiles()
{
    for (int i = 0; i < VirtualWaveInCount; ++i)
        if (gFiles[i] != gLoaded[i]) {
            WriteIniString(kSection, kKeys[i], gFiles[i].c_str());
            // Makes the next save skip this key until the path changes again.
            gLoaded[i] = gFiles[i];
        }
}
