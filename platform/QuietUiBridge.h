// A bridge for a program without windows (the benchmarks): a box is printed to standard error
// and answered OK, a status text is taken; everything else gives the bridge's defaults. One that
// must answer more (a question, a count of boxes) derives from it.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/UiBridge.h"

class QuietUiBridge : public IUiBridge {
public:
    int MessageBox(std::string_view text, std::string_view, int, int) override
    {
        std::fprintf(stderr, "box: %.*s\n", int(text.size()), text.data());
        return IDOK;
    }
    int SetStatusText(int, std::string_view) override { return 1; }
};
