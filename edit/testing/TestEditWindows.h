#pragma once
// A stand-in for the edit operations' windows (edit/EditHooks.h): each answer is a function a
// test sets; an unset one gives the default (Cancel, keep the recording, palette entry 0).
//
//     TestEditWindows windows;
//     windows.askName = [](int, char* text, int size) { ...; return 1; };
//     ScopedEditWindows use{windows};

#include <cstdint>
#include <functional>

#include "edit/EditHooks.h"

class TestEditWindows final : public IEditWindows {
public:
    std::function<int(uint32_t* colour)> chooseColor;
    std::function<int(int dialog, char* text, int size)> askName;
    std::function<int(ProjektInfo* vip)> askKeepRecording;
    std::function<int(int32_t rate)> editMediaLink;

    int ChooseColor(uint32_t* colour) override { return chooseColor ? chooseColor(colour) : 0; }
    int AskName(int dialog, char* text, int size) override { return askName ? askName(dialog, text, size) : 0; }
    int AskKeepRecording(ProjektInfo* vip) override { return askKeepRecording ? askKeepRecording(vip) : 1; }
    int EditMediaLink(int32_t rate) override { return editMediaLink ? editMediaLink(rate) : -1; }
};
