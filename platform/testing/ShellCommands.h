// Runs the reference tools (ffmpeg, sox, ...) from a test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Runs a command line through the shell with its output discarded; true when it exits with 0.
inline bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command line writes to its standard output, as text and as bytes.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    return out;
}

inline std::vector<uint8_t> OutputBytes(const std::string& command)
{
    std::vector<uint8_t> out;
    if (FILE* f = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(f);
    }
    return out;
}
