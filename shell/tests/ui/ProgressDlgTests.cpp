// Background jobs behind the progress dialog: progress shown, results, cancel, and a worker that
// never reports done.
#include "shell/ui/dialogs/ProgressDlg.h"

#include "cd/media/MediaExport.h"
#include "shell/ui/UiBridgeQt.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/testing/StoreFixture.h"
#include "store/VPointer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One look at the modal dialog; it posts a copy of itself for the next, so the last look frees
// fn (a function that held itself would never be freed).
struct ModalTick {
    std::function<bool(CProgressDlg&)> fn;
    void operator()() const
    {
        auto* dlg = dynamic_cast<CProgressDlg*>(QApplication::activeModalWidget());
        if (dlg && fn(*dlg))
            return;
        QTimer::singleShot(5, *this);
    }
};

// Runs fn on the GUI thread every few milliseconds while the modal dialog is up, until it
// returns true.
void WhileModal(std::function<bool(CProgressDlg&)> fn)
{
    QTimer::singleShot(0, ModalTick{std::move(fn)});
}

int BarValue(CProgressDlg& dlg)
{
    QProgressBar* bar = dlg.GetProgressBar(IDC_PROGRESS_BAR);
    return bar ? bar->value() : -1;
}

TEST(ProgressDlg, WorkerDoneBeforeFirstTickEndsWithItsResult)
{
    CProgressDlg dlg;
    dlg.m_PollMs = 50;
    dlg.StartWorker([](ProgressInfo& p) {
        p.ProgressSetRange(0, 10);
        p.ProgressSetPos(10);
        p.ProgressSetDone(17);
        return 17;
    });
    // A dialog that waited for a tick that never comes would hang here (ctest's timeout).
    EXPECT_EQ(dlg.DoModal(), 17);
}

TEST(ProgressDlg, CaptionAndBarFollowTheWorker)
{
    auto release = std::make_shared<std::atomic<int>>(0);
    CProgressDlg dlg;
    dlg.m_PollMs = 10;
    dlg.m_Caption = "WAV schreiben";
    dlg.StartWorker([release](ProgressInfo& p) {
        p.ProgressSetRange(1000, 2000);
        p.ProgressSetPos(1500);
        while (release->load() == 0)
            std::this_thread::sleep_for(1ms);
        p.ProgressSetPos(2000);
        while (release->load() == 1)
            std::this_thread::sleep_for(1ms);
        return 5;
    });
    QString caption;
    std::vector<int> seen;
    WhileModal([&](CProgressDlg& d) {
        caption = d.GetWindowText();
        int v = BarValue(d);
        if (seen.empty() || seen.back() != v)
            seen.push_back(v);
        if (v == 50 && release->load() == 0)
            release->store(1);
        if (v == 100 && release->load() == 1)
            release->store(2);
        return release->load() == 2;
    });
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(caption, "WAV schreiben");
    // The bar starts at 0 and then shows exactly the two percentages the worker reached.
    if (!seen.empty() && seen.front() == 0)
        seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<int>{50, 100}));
}

TEST(ProgressDlg, EmptyCaptionSaysRunning)
{
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(dlg.GetWindowText(), "running...");
    ASSERT_NE(dlg.GetProgressBar(IDC_PROGRESS_BAR), nullptr);
    EXPECT_EQ(dlg.GetProgressBar(IDC_PROGRESS_BAR)->value(), 0);
    EXPECT_EQ(dlg.GetProgressBar(IDC_PROGRESS_BAR)->maximum(), 100);
    dlg.KillTimer(1);
}

TEST(ProgressDlg, CancelDisablesTheButtonAndWaitsForTheWorker)
{
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto looked = std::make_shared<std::atomic<bool>>(false);
    CProgressDlg dlg;
    dlg.m_PollMs = 10;
    dlg.StartWorker([stopped, looked](ProgressInfo& p) {
        p.ProgressSetRange(0, 1000000);
        uint32_t i = 0;
        while (!p.ProgressIsCancelled()) {
            p.ProgressSetPos(++i % 1000000);
            std::this_thread::sleep_for(1ms);
        }
        // A worker may take a while to wind down; the dialog stays for it. This one winds down
        // only once the test has looked at the button while it waits (or after 10 s).
        for (int i = 0; i < 1000 && !looked->load(); ++i)
            std::this_thread::sleep_for(10ms);
        stopped->store(true);
        return -4; // whatever the worker reports is the result
    });
    bool buttonDisabledWhileWaiting = false;
    bool pressed = false;
    WhileModal([&](CProgressDlg& d) {
        auto* cancel = qobject_cast<QAbstractButton*>(d.GetDlgItem(IDCANCEL));
        if (!pressed) {
            cancel->click();
            pressed = true;
            return false;
        }
        if (!stopped->load()) {
            buttonDisabledWhileWaiting = !cancel->isEnabled();
            looked->store(true);
        }
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), -4);
    EXPECT_TRUE(stopped->load());
    EXPECT_TRUE(buttonDisabledWhileWaiting);
    EXPECT_FALSE(dlg.WorkerAbandoned());
}

TEST(ProgressDlg, EscapeCancelsLikeTheButton)
{
    CProgressDlg dlg;
    dlg.m_PollMs = 10;
    dlg.StartWorker([](ProgressInfo& p) {
        while (!p.ProgressIsCancelled())
            std::this_thread::sleep_for(1ms);
        return 3;
    });
    WhileModal([](CProgressDlg& d) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), 3);
}

TEST(ProgressDlg, WorkerThatNeverReportsDoneIsAbandonedAfterCancel)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        CProgressDlg dlg;
        dlg.m_PollMs = 10;
        dlg.m_CancelGraceMs = 200;
        dlg.StartWorker([release, finished](ProgressInfo& p) {
            // Ignores the cancel until the test lets it go; touches its record afterwards.
            while (!release->load())
                std::this_thread::sleep_for(1ms);
            p.ProgressSetPos(50);
            finished->store(true);
            return 1;
        });
        WhileModal([](CProgressDlg& d) {
            qobject_cast<QAbstractButton*>(d.GetDlgItem(IDCANCEL))->click();
            return true;
        });
        EXPECT_EQ(dlg.DoModal(), 0);
        EXPECT_TRUE(dlg.WorkerAbandoned());
        EXPECT_FALSE(finished->load()) << "the dialog ended without its worker";
    }
    // The dialog is gone; the worker still finishes safely on its own record.
    release->store(true);
    for (int i = 0; i < 2000 && !finished->load(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished->load());
}

TEST(ProgressDlg, RunBackgroundJobHandsTheJobDescriptionToTheWorker)
{
    static int description = 12;
    const int32_t result = RunBackgroundJob(nullptr, "Kopieren", [](ProgressInfo& p) {
        int* d = static_cast<int*>(p.ProgressGetJob());
        p.ProgressSetRange(0, 4);
        for (int i = 0; i < 4; ++i)
            p.ProgressAdvance(1);
        return d ? *d * 2 : -1; // done is reported by the machinery
    }, &description);
    EXPECT_EQ(result, 24);
}

// Operations on the GUI thread that report through the status bar's progress ----------------

// The progress window of such an operation as a user sees it: the visible application-modal
// progress dialog; once it is seen, its "Abbruch" is clicked (when asked to and enabled).
class ProgressWindowWatcher {
public:
    explicit ProgressWindowWatcher(bool clickAbbruch)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, clickAbbruch] {
            CDialog* dlg = Find();
            if (!dlg)
                return;
            seen = true;
            title = dlg->windowTitle();
            modal = dlg->windowModality() == Qt::ApplicationModal;
            auto* button = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL));
            abbruchEnabled = button && button->isEnabled();
            if (clickAbbruch && abbruchEnabled && !clicked) {
                clicked = true;
                button->click();
            }
        });
        m_timer.start();
    }

    static CDialog* Find()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = dynamic_cast<CDialog*>(w);
            if (dlg && dlg->isVisible() && dlg->findChild<QProgressBar*>())
                return dlg;
        }
        return nullptr;
    }

    bool seen = false, modal = false, abbruchEnabled = false, clicked = false;
    QString title;

private:
    QTimer m_timer;
};

class ForegroundProgressTest : public StoreFixture {
protected:
    QtUiBridge bridge;
    std::unique_ptr<ScopedUiBridge> use;
    int savedDelay = ForegroundJobProgress::DelayMs;

    void SetUp() override
    {
        StoreFixture::SetUp();
        use = std::make_unique<ScopedUiBridge>(bridge);
        ForegroundJobProgress::DelayMs = 0;
        ContinueFlag = 1;
        AbortUseFlag2 = 0;
    }
    void TearDown() override
    {
        ForegroundJobProgress::DelayMs = savedDelay;
        AbortCheckOn = 0;
        ContinueFlag = 1;
        use.reset();
        StoreFixture::TearDown();
    }
};

// An operation that outlasts the delay gets the progress dialog, application-modal, and its
// events are handled: "Abbruch" reaches the operation as its continue flag. One that cannot stop
// shows the button greyed; the dialog goes with the operation's end; a short one shows none.
TEST_F(ForegroundProgressTest, ALongOperationShowsTheDialogAndAbbruchStopsIt)
{
    {
        AbortCheckOn = 1;
        ProgressWindowWatcher watch(true);
        StartProgressGlobal(0, 1000, 0);
        for (int step = 0; ContinueFlag == 1 && step < 200000; ++step) {
            SetProgress(step % 1000);
            std::this_thread::sleep_for(50us);
        }
        EXPECT_TRUE(watch.seen);
        // Titled with the program's name as every other window calls it.
        EXPECT_EQ(watch.title.toStdString(), "Zubrano");
        EXPECT_TRUE(watch.modal);
        EXPECT_TRUE(watch.clicked);
        EXPECT_EQ(ContinueFlag, 0);
        EndProgress();
        EXPECT_EQ(ProgressWindowWatcher::Find(), nullptr);
    }
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
        ProgressWindowWatcher watch(true);
        StartProgressGlobal(0, 1000, 0);
        for (int step = 0; !watch.seen && step < 200000; ++step) {
            SetProgress(step % 1000);
            std::this_thread::sleep_for(50us);
        }
        EXPECT_TRUE(watch.seen);
        EXPECT_FALSE(watch.abbruchEnabled);
        EXPECT_EQ(ContinueFlag, 1);
        EndProgress();
        EXPECT_EQ(ProgressWindowWatcher::Find(), nullptr);
    }
    {
        ForegroundJobProgress::DelayMs = 60 * 60 * 1000;
        StartProgressGlobal(0, 10, 0);
        for (int step = 0; step <= 10; ++step)
            SetProgress(step);
        EXPECT_EQ(ProgressWindowWatcher::Find(), nullptr);
        EndProgress();
    }
}

// A codec export stopped with "Abbruch" leaves the file it would have replaced as it was and no
// temporary file beside it.
TEST_F(ForegroundProgressTest, AnExportStoppedWithAbbruchLeavesTheOldFile)
{
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Length = 44100 * 20;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_SampleRate = 44100;
    r.np_Name = "Export.RAP";
    r.np_Directory = folder.c_str();
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    const std::string target = (dir / "keep.wav").string();
    std::ofstream(target) << "old";
    ProgressWindowWatcher watch(true);
    std::string written;
    const CodecChooser pcm = [](const CodecExportPcm&, CodecChoice& c) {
        c.cc_Encoder.clear();
        return true;
    };
    EXPECT_EQ(ExportToCodecFile(target.c_str(), p, pcm, nullptr, &written), 1);
    EXPECT_TRUE(watch.clicked);
    EXPECT_EQ(written, "");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    EXPECT_EQ(ProgressWindowWatcher::Find(), nullptr);
}

} // namespace
