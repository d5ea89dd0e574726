// The scope in its input mode: it runs modally on input unit 0 of the virtual wave-in device,
// draws what comes in, and gives the unit and the recorder's window back when it closes.
#include "engine/ui/ScopeDialog.h"

#include "engine/record/InputUnits.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/ui/Dialog.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

void HandleMessage(const DriverMessage& message, void*)
{
    DispatchInputMessage(message);
}

class InputScopeTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The windows that show recordings join the program's stack, as in the program.
        SetRecordWindows(&ProgramRecordWindows());
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RecordActive = 0;
        MonitorActive = 0;
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        Settings.RecordDevice = VirtualWaveInDevice(0);
    }
    void TearDown() override
    {
        CloseAllAIU();
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        SetRecordWindows(nullptr);
        StoreFixture::TearDown();
    }
};

// Red correlator points in the plot: the tone of the input was drawn.
bool ShowsCorrelatorPoints(QWidget* w)
{
    const QImage shot = w->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
                return true;
    return false;
}

TEST_F(InputScopeTest, DrawsTheInputAndGivesTheUnitBack)
{
    RecordWindows earlier;
    ScopedRecordWindow open(earlier);
    bool drawn = false, monitoring = false;
    std::function<void()> look;
    int tries = 0;
    look = [&] {
        auto* dlg = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
        if (dlg) {
            monitoring = MonitorActive == 1;
            PumpDriverMessages();
            QApplication::processEvents();
            drawn = drawn || ShowsCorrelatorPoints(dlg);
            if (drawn || ++tries > 200) {
                dlg->reject();
                return;
            }
        }
        QTimer::singleShot(5, look);
    };
    QTimer::singleShot(0, look);
    EXPECT_EQ(RunInputScope(44100), IDCANCEL);
    EXPECT_TRUE(monitoring);
    EXPECT_TRUE(drawn);
    // The unit is closed and the window open before is in charge again.
    EXPECT_EQ(AIUTable[0].ru_hWaveIn, nullptr);
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_EQ(ProgramRecordWindows().Top(), &earlier);
}

} // namespace
