// What the program benchmarks that start the whole program share: the application with the
// program's services installed, and a bridge that answers every box and question at once (the
// text goes to stderr), so no run waits on a dialog.
#pragma once

#include "app/Wiring.h"
#include "shell/ui/App.h"
#include "shell/ui/UiBridgeQt.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <malloc.h>
#include <unistd.h>

class BenchApp : public CZub4App {
public:
    bool InitInstance() override
    {
        InstallProgramHooks();
        return CZub4App::InitInstance();
    }
};

class AnsweringBridge : public QtUiBridge {
public:
    int MessageBox(std::string_view text, std::string_view, int, int) override
    {
        std::fprintf(stderr, "box: %.*s\n", int(text.size()), text.data());
        return IDOK;
    }
    int AskQuestion2(std::string_view text, std::string_view, std::string_view) override
    {
        std::fprintf(stderr, "question: %.*s\n", int(text.size()), text.data());
        return 1;
    }
    int AskQuestion3(std::string_view text, std::string_view, std::string_view, std::string_view) override
    {
        std::fprintf(stderr, "question: %.*s\n", int(text.size()), text.data());
        return IDOK;
    }
};

// The main of a benchmark that runs the whole program: the allocator set as the program's main
// sets it, settings and caches in a folder of the run's own (`folder`, "<name>_<pid>" in the
// temporary folder, removed at the end), every box answered. `setUp`, when given, runs once the
// program has started and says whether the benchmarks can run; `tearDown` runs after them.
inline int RunProgramBenchmarks(int argc, char** argv, const char* name, std::filesystem::path* folder,
                                const std::function<bool()>& setUp = {}, const std::function<void()>& tearDown = {})
{
    namespace fs = std::filesystem;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    *folder = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::create_directories(*folder);
    ::setenv("XDG_CONFIG_HOME", (*folder / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (*folder / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (*folder / "state").c_str(), 1);
    QApplication qapp(argc, argv);
    BenchApp app;
    int result = 1;
    if (app.InitInstance()) {
        AnsweringBridge bridge;
        SetUiBridge(&bridge);
        QApplication::processEvents();
        if (!setUp || setUp()) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            result = 0;
        }
        if (tearDown)
            tearDown();
        SetUiBridge(nullptr);
    }
    app.ExitInstance();
    std::error_code ec;
    fs::remove_all(*folder, ec);
    return result;
}
