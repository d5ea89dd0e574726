// The main frame that the window tests open their project windows in: the store started as the
// store fixture starts it, an application with a frame as its main window and the wave project
// template whose documents are the project documents (CZub4Doc, CZubMDIChildWnd, CZub4View).
// On the way out every window closes without questions, newest first, every project goes, and
// the frame, the template, the view window and the settings are as the test found them.
//
//     class MyWindowTest : public ProjektWindowFixture {
//         void ChooseSettings() override { Settings.MouseMode = 1; }
//         void ResetState() override { ClearMouseState(); }
//     };
//
// Unlike the store fixture it does not count the memory types back at the end.
#pragma once

#include "platform/ui/Framework.h"
#include "shell/ui/DocTemplate.h"
#include "store/testing/StoreFixture.h"

#include <QSize>

#include <memory>

class IEditWindows;
class IViewWindow;

// The project windows as the store's views and the shell's view window, as the program wires
// them before start-up (the fixture adds the edit operations' windows for the drags).
void UseProjektWindows();

class ProjektWindowFixture : public StoreFixture {
protected:
    struct App : CWinApp {};

    std::unique_ptr<App> app;
    CMDIFrameWnd* frame = nullptr;
    CZubMultiDocTemplate* tmpl = nullptr;

    void SetUp() override;
    void TearDown() override;

    // The main frame and its resource: the framework's frame unless a test needs the program's
    // (its command route).
    virtual CMDIFrameWnd* MakeFrame(unsigned* resource)
    {
        *resource = 0;
        return new CMDIFrameWnd;
    }
    // The frame's size: the tests' layouts and pictures were worked out for it.
    virtual QSize FrameSize() const { return {1100, 560}; }
    // The settings the tests rely on, chosen before the frame opens (TearDown restores all).
    virtual void ChooseSettings() {}
    // Program state a test may leave behind outside the store (a press, a drag, a scrub),
    // cleared before the frame opens and again before the windows close.
    virtual void ResetState() {}

    // A press, a range drag and the drag's auto-scroll timer: one at a time for the program.
    static void ClearMouseState();

private:
    IViewWindow* savedWindow = nullptr;
    IEditWindows* savedEditWindows = nullptr;
};
