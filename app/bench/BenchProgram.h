// What the program benchmarks that start the whole program share: the application with the
// program's services installed, and a bridge that answers every box and question at once (the
// text goes to stderr), so no run waits on a dialog.
#pragma once

#include "app/Wiring.h"
#include "shell/ui/App.h"
#include "shell/ui/UiBridgeQt.h"

#include <cstdio>
#include <string_view>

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
