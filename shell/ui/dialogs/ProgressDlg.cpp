#include "shell/ui/dialogs/ProgressDlg.h"

#include "cd/media/AviJobs.h"

#include "store/VPointer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <QProgressBar>
#include <QWidget>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kPollTimer = 1;

qint64 NowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A below-normal priority for the calling thread: on Linux each thread has its own nice value.
void LowerThisThreadPriority()
{
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + 2 > 19 ? 19 : current + 2);
}

} // namespace

DialogTemplate ProgressDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_PROGRESS;
    t.cx = 186;
    t.cy = 55;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Progress, IDC_PROGRESS_BAR, QString(), 7, 7, 171, 14, 0},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 68, 32, 50, 14,
         DS_GROUP},
    };
    return t;
}

CProgressDlg::CProgressDlg(CWnd* parent)
    : CDialog(ProgressDlgTemplate(), parent), m_info(std::make_shared<ProgressInfo>())
{
}

CProgressDlg::~CProgressDlg()
{
    if (!m_worker.joinable())
        return;
    if (m_info->ProgressIsDone() && !m_abandoned) {
        m_worker.join();
    } else {
        // The dialog goes before its worker: ask it to stop and let it finish on its own; it
        // keeps the record alive through its own reference.
        m_info->ProgressCancel();
        m_worker.detach();
    }
}

bool CProgressDlg::StartWorker(BackgroundJob job)
{
    if (m_worker.joinable())
        return false;
    std::shared_ptr<ProgressInfo> info = m_info;
    m_worker = std::thread([info, job = std::move(job)] {
        LowerThisThreadPriority();
        int32_t result = job ? job(*info) : 0;
        if (!info->ProgressIsDone())
            info->ProgressSetDone(result);
    });
    return true;
}

bool CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QProgressBar* bar = GetProgressBar(IDC_PROGRESS_BAR)) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    SetTimer(kPollTimer, static_cast<unsigned>(m_PollMs));
    SetWindowText(m_Caption.isEmpty() ? QString::fromUtf8("running...") : m_Caption);
    return true;
}

void CProgressDlg::OnTimer(unsigned)
{
    ProgressInfo& p = *m_info;
    if (p.ProgressIsChanged()) {
        if (QProgressBar* bar = GetProgressBar(IDC_PROGRESS_BAR))
            bar->setValue(static_cast<int>(p.ProgressTakePercent()));
    }
    if (p.ProgressIsDone()) {
        KillTimer(kPollTimer);
        EndDialog(p.ProgressGetResult());
        return;
    }
    // A worker that ignores the cancel must not hold the program in this dialog forever.
    if (m_cancelledAt >= 0 && NowMs() - m_cancelledAt >= m_CancelGraceMs) {
        KillTimer(kPollTimer);
        m_abandoned = true;
        EndDialog(0);
    }
}

void CProgressDlg::OnCancel()
{
    m_info->ProgressCancel();
    if (m_cancelledAt < 0)
        m_cancelledAt = NowMs();
    EnableDlgItem(IDCANCEL, false);
}

int32_t RunBackgroundJob(CWnd* parent, const QString& caption, BackgroundJob job,
                         void* jobDescription)
{
    CProgressDlg dlg(parent);
    dlg.Progress().ProgressSetJob(jobDescription);
    dlg.StartWorker(std::move(job));
    dlg.m_Caption = caption;
    return dlg.DoModal();
}

int32_t RunAviJobWithProgress(const char* title, const std::function<int32_t(AviJobProgress&)>& job)
{
    struct Progress : AviJobProgress {
        ProgressInfo& info;
        explicit Progress(ProgressInfo& i) : info(i) {}
        void SetRange(uint32_t low, uint32_t high) override { info.ProgressSetRange(low, high > low ? high : low + 1); }
        void Advance(uint32_t delta) override { info.ProgressAdvance(delta); }
        bool IsCancelled() const override { return info.ProgressIsCancelled() != 0; }
    };
    return RunBackgroundJob(nullptr, QString::fromUtf8(title), [job](ProgressInfo& info) {
        Progress progress(info);
        return job(progress);
    });
}

namespace {

// The progress dialog for an operation on the GUI thread: "Abbruch" stops the operation
// through its continue flag.
class CForegroundProgressDlg : public CDialog {
public:
    CForegroundProgressDlg() : CDialog(ProgressDlgTemplate(), nullptr) {}
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (QProgressBar* bar = GetProgressBar(IDC_PROGRESS_BAR)) {
            bar->setRange(0, 100);
            bar->setValue(0);
        }
        // The application's name is the settings folder's ("zubrano"); a title shows the
        // program's own.
        SetWindowText(QString::fromUtf8("Zubrano"));
        EnableDlgItem(IDCANCEL, AbortCheckOn == 1);
        return true;
    }
    void OnCancel() override
    {
        // Escape and the close box land here too; an operation that cannot stop goes on.
        if (AbortCheckOn != 1)
            return;
        (AbortUseFlag2 == 1 ? ContinueFlag2 : ContinueFlag) = 0;
        EnableDlgItem(IDCANCEL, false);
    }
};

} // namespace

int ForegroundJobProgress::DelayMs = 500;

namespace {
// How many operations hand the events to the loop right now (one inside another's step counts
// too).
int gPumpingSteps = 0;
} // namespace

bool ForegroundJobProgress::InsideAStep()
{
    return gPumpingSteps > 0;
}

struct ForegroundJobProgress::State {
    QElapsedTimer running; // since the operation's first step
    QElapsedTimer pumped;  // since events were last handled
    std::unique_ptr<CForegroundProgressDlg> window;
    bool pumping = false;
};

ForegroundJobProgress::ForegroundJobProgress() : m_state(std::make_unique<State>()) {}

ForegroundJobProgress::~ForegroundJobProgress() = default;

CDialog* ForegroundJobProgress::Window() const
{
    return m_state->window.get();
}

void ForegroundJobProgress::Step(double fraction)
{
    State& s = *m_state;
    // A step while the events are handled (a timer's own short work) is not the operation's.
    if (s.pumping)
        return;
    if (!s.running.isValid()) {
        s.running.start();
        s.pumped.start();
    }
    bool shown = false;
    if (!s.window) {
        if (s.running.elapsed() < DelayMs)
            return;
        s.window = std::make_unique<CForegroundProgressDlg>();
        s.window->setWindowModality(Qt::ApplicationModal);
        s.window->Create(nullptr);
        s.window->show();
        shown = true;
    }
    if (QProgressBar* bar = s.window->GetProgressBar(IDC_PROGRESS_BAR))
        bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0 + 0.5));
    if (!shown && s.pumped.elapsed() < PumpMs)
        return;
    s.pumped.restart();
    s.pumping = true;
    ++gPumpingSteps;
    QCoreApplication::processEvents();
    --gPumpingSteps;
    s.pumping = false;
}

void ForegroundJobProgress::End()
{
    State& s = *m_state;
    if (s.pumping)
        return;
    s.running.invalidate();
    if (s.window) {
        s.window->hide();
        s.window.reset();
    }
}
