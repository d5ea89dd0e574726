// The VIP store fixture with the plug-in host running over the installed swh set: chains in a
// VIP's tracks and master, a control looked up by its symbol, and the tests skipped where the
// set is not installed.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "edit/testing/VipFixture.h"
#include "engine/EngineParticipant.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/Lv2Host.h"
#include "store/ProjektParticipants.h"

class PlugInVipFixture : public VipFixture {
protected:
    static constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";
    static constexpr const char* kLowPass = "http://plugin.org.uk/swh-plugins/buttlow_iir";

    // The tracks' mix records, which hold the chains, come with the engine's participant. It
    // registers in SetUp, after any participant a derived fixture holds as a member.
    std::optional<ScopedProjektParticipant> engine;

    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }

    void SetUp() override
    {
        engine.emplace(&EngineProjektParticipant());
        VipFixture::SetUp();
        if (NumberOf(kAmp) == 0 || NumberOf(kLowPass) == 0)
            GTEST_SKIP() << "the swh LV2 set is not installed";
    }

    // The installed number of a plug-in, 0 when it is not listed.
    static int32_t NumberOf(const char* uri)
    {
        for (int32_t n = 1; n < GetPlugInCount(); ++n)
            if (GetPlugInUri(n) == uri)
                return n;
        return 0;
    }

    // The control of that symbol of the chain's plug-in at `position`; null when there is none.
    static float* Control(DxChain* chain, int32_t position, const char* symbol)
    {
        DxChainFilter* f = ChainPlugIn(chain, position);
        if (!f || !f->cf_Instance[0])
            return nullptr;
        const auto& controls = Lv2InstanceDesc(f->cf_Instance[0]).Controls;
        for (size_t k = 0; k < controls.size(); ++k)
            if (controls[k].Symbol == symbol)
                return Lv2ControlValues(f->cf_Instance[0]) + k;
        return nullptr;
    }
};
