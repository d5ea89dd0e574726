/*
 * Keeps rate, pitch, tempo, semitones and slider of the play parameters in step, and runs the play
 * buttons. A typed value is turned into a pitch, from which PlayParamRefresh derives the others
 * and sets PlaySpeed; the slider does this itself. The rate functions also change the project's
 * rate. The play functions share one order: the toggle state may take the press, a running play is
 * stopped, and only then is a new one prepared and started.
 */
#include "engine/play/PlayParams.h"

#include <algorithm>
#include <cmath>

#include "engine/record/ArmedRecorder.h"
#include "engine/play/FillBuffers.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/sync/Partners.h"
#include "engine/sync/Sync.h"
#include "platform/Driver.h"
#include "platform/UiBridge.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

// Times ln 2 this comes to slightly over 12, so a pitch of 2.0 truncates to 12 semitones and not
// to 11.
constexpr double kSemitoneScale = 17.312419930057825; // 12 / ln 2
// Slightly above the twelfth root of 2, with kSemitoneDown as its reciprocal. Typed semitones
// therefore survive the truncation on the way back: 7 up gives about 1.4983, which reads as 7
// again.
constexpr double kSemitoneUp = 1.0594631;
constexpr double kSemitoneDown = 0.9438743076563968;
constexpr double kDefaultTempo = 100.0;
constexpr int32_t kGridKindFixedBars = 3;

double LimitPitch(double pitch)
{
    if (!(pitch == pitch)) // NaN typed: no speed at all is the safe reading
        return 0.0;
    // Twice the normal speed is the limit in both directions; a negative pitch plays backwards.
    return std::clamp(pitch, -2.0, 2.0);
}

// A rate times the pitch, truncated, within what an int holds.
int32_t Truncated(double value)
{
    // Converting a double outside the int range is undefined in C++, so the clamp must come before
    // the cast.
    return static_cast<int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

void SetPlaySpeedFrom(const PlayParamState* s)
{
    // With varipitch off the pitch stays in the state and takes effect again when it is switched
    // on.
    PlaySpeed = s->pp_VaripitchOn ? s->pp_Pitch : 1.0;
}

void TellTitle(ProjektInfo* project)
{
    if (project && HasProjektViews())
        ProjektViews().TitleChanged(project);
}

// Play mode 8 (once) and the start: a VIP in a record mode records its armed tracks instead.
int StartOnce(ProjektInfo* project, uint32_t recordBits)
{
    // Replaces the whole mode, whereas PlayParamPlayLoop only clears bits.
    project->pi_PlayMode = PM_ONCE;
    CurrentProjekt = project;
    if (project->pi_Kind == PK_VIP && (Settings.Flags & recordBits))
        return RecordArmedTracksFromPlay(project);
    MarkPlayStartLocal();
    if (!PreparePlay(project))
        return 0;
    return StartPlay(project);
}

// The toggle state's two cases every play button looks at first; true when it took the press.
bool ToggleStateTook()
{
    if (PlayToggleState == 1) {
        StopPlay();
        PlayToggleState = 0;
        return true;
    }
    // The space key has already stopped this play, so the press only resets the state and starts
    // nothing.
    if (PlayToggleState == 2) {
        PlayToggleState = 0;
        return true;
    }
    return false;
}

} // namespace

int32_t RateRadioIndex(int32_t rate)
{
    for (int32_t i = 0; i < 7; ++i)
        if (kPlayParamRates[i] == rate)
            return i;
    return -1;
}

// One step is 4 Hz from 6000 up, so 44100 gives 9525 and comes back exactly. The division drops a
// remainder: 22050 gives 4012, which comes back as 22048.
int32_t RateSliderPosition(int32_t rate)
{
    return (rate - 6000) / 4;
}

int32_t RateOfSliderPosition(int32_t pos)
{
    return pos * 4 + 6000;
}

void BuildPlayParamState(PlayParamState* s, const ProjektInfo* project)
{
    *s = PlayParamState{};
    s->pp_Rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 22050;
    // A tempo of 0 (or a broken one) would divide the output tempo; the default stands in.
    s->pp_BaseTempo = project && project->pi_Tempo > 0.0 ? project->pi_Tempo : kDefaultTempo;
    s->pp_Pitch = LimitPitch(PlaySpeed);
    s->pp_OutputTempo = s->pp_BaseTempo * s->pp_Pitch;
    s->pp_EffectiveRate = Truncated(s->pp_Rate * PlaySpeed);
    s->pp_RateIndex = RateRadioIndex(s->pp_Rate);
    s->pp_Device = Settings.PlayDevice;
    s->pp_Scrubbing = Settings.ScrubbingMode;
    s->pp_VaripitchOn = (Settings.Flags & FLAG_VARIPITCH) ? 1 : 0;
    // The logarithm has no value at 0, so semitones stay 0 there. The sign is dropped and the
    // fraction cut toward zero: 1.5 gives 7, 0.9 gives -1.
    if (s->pp_Pitch != 0.0)
        s->pp_Semitones = static_cast<int16_t>(static_cast<int32_t>(std::log(std::fabs(s->pp_Pitch)) * kSemitoneScale));
    s->pp_PitchSlider = 750;
}

void PlayParamRefresh(PlayParamState* s)
{
    // The limit comes first because the values below derive from it. An output tempo of 300 typed
    // over a base of 100 asks for pitch 3, gets 2, and is shown as 200.
    s->pp_Pitch = LimitPitch(s->pp_Pitch);
    // Pitch -2 to 2 maps to positions 0 to 1000, with standstill at 500 and normal speed at 750.
    s->pp_PitchSlider = static_cast<int32_t>(500.0 + 250.0 * s->pp_Pitch);
    // The extra half keeps truncation from losing a unit: 30000 typed at rate 44100 could come
    // back as 29999.99, but now gives about 30000.3.
    s->pp_EffectiveRate = Truncated((s->pp_Rate + 0.5) * s->pp_Pitch);
    s->pp_OutputTempo = s->pp_BaseTempo * s->pp_Pitch;
    if (s->pp_Pitch != 0.0)
        s->pp_Semitones = static_cast<int16_t>(static_cast<int32_t>(std::log(std::fabs(s->pp_Pitch)) * kSemitoneScale));
    SetPlaySpeedFrom(s);
}

void PlayParamPitchSlider(PlayParamState* s, int32_t d)
{
    // The two offsets keep the pitch from being exactly 0: position 500 gives -0.002 and 501 gives
    // 0.006. The ends overshoot to 2.002 either way and are clamped.
    const double pitch = d > 500 ? (d - 499.5) * 0.004 : (d - 500.5) * 0.004;
    s->pp_Pitch = LimitPitch(pitch);
    // Keeps the position as given. PlayParamRefresh would recompute it and move 250 to 249, since
    // its pitch of -1.002 maps to 249.5.
    s->pp_PitchSlider = d;
    s->pp_EffectiveRate = Truncated(s->pp_Rate * s->pp_Pitch);
    s->pp_OutputTempo = s->pp_BaseTempo * s->pp_Pitch;
    if (s->pp_Pitch != 0.0)
        s->pp_Semitones = static_cast<int16_t>(static_cast<int32_t>(std::log(std::fabs(s->pp_Pitch)) * kSemitoneScale));
    SetPlaySpeedFrom(s);
}

// Multiplies step by step from 1.0, so the result is never negative and typed semitones give no
// backward play. Huge counts are cut by the limit in PlayParamRefresh.
double PitchOfSemitones(int32_t semitones)
{
    const int16_t n = static_cast<int16_t>(semitones);
    double pitch = 1.0;
    if (n > 0)
        for (int i = 0; i < n; ++i)
            pitch *= kSemitoneUp;
    else
        for (int i = 0; i < -static_cast<int32_t>(n); ++i)
            pitch *= kSemitoneDown;
    return pitch;
}

void PlayParamTypedPitch(PlayParamState* s, double pitch)
{
    s->pp_Pitch = pitch;
    PlayParamRefresh(s);
}

void PlayParamTypedSemitones(PlayParamState* s, int32_t semitones)
{
    s->pp_Pitch = PitchOfSemitones(semitones);
    PlayParamRefresh(s);
}

void PlayParamTypedEffectiveRate(PlayParamState* s, double rate)
{
    // A rate of 0 or below cannot be divided by, so the pitch then stays as it was. Typing 22050
    // at rate 44100 gives 0.5.
    if (s->pp_Rate > 0)
        s->pp_Pitch = rate / s->pp_Rate;
    PlayParamRefresh(s);
}

// Holds the output tempo and moves the pitch: with output 100, a typed base of 80 gives pitch
// 1.25. If the pitch hits its limit, the output tempo gives way: base 40 asks for 2.5, gets 2, and
// output becomes 80.
void PlayParamTypedBaseTempo(PlayParamState* s, double tempo)
{
    // Zero and NaN become 1.0 before the division, which also keeps the divisor in
    // PlayParamTypedOutputTempo from being 0.
    s->pp_BaseTempo = tempo == 0.0 || !(tempo == tempo) ? 1.0 : tempo;
    s->pp_Pitch = s->pp_OutputTempo / s->pp_BaseTempo;
    PlayParamRefresh(s);
}

void PlayParamTypedOutputTempo(PlayParamState* s, double tempo)
{
    s->pp_OutputTempo = tempo;
    s->pp_Pitch = s->pp_OutputTempo / s->pp_BaseTempo;
    PlayParamRefresh(s);
}

void PlayParamSetVaripitch(PlayParamState* s, int on)
{
    s->pp_VaripitchOn = on ? 1 : 0;
    // The setting is written too, because BuildPlayParamState reads the switch from there.
    if (on)
        Settings.Flags |= FLAG_VARIPITCH;
    else
        Settings.Flags &= ~FLAG_VARIPITCH;
    SetPlaySpeedFrom(s);
}

void PlayParamChooseRate(PlayParamState* s, ProjektInfo* project, int32_t rate)
{
    if (rate <= 0)
        return;
    s->pp_Rate = rate;
    s->pp_RateIndex = RateRadioIndex(rate);
    if (project) {
        SetProjectRate(project, rate);
        TellTitle(project);
    }
    // A chosen rate starts at normal speed, so an earlier pitch is dropped. PlayParamProjektRate
    // saves it around this call.
    s->pp_Pitch = 1.0;
    s->pp_EffectiveRate = rate;
    PlayParamRefresh(s);
}

int32_t PlayParamTypedRate(PlayParamState* s, ProjektInfo* project, int32_t rate)
{
    // A rate of 0 or below would divide every position display; the field keeps the old rate.
    if (rate <= 0)
        return 0;
    // The capped value is what gets stored and returned; 0 is returned only for a refused rate.
    rate = std::min(rate, kPlayParamMaxRate);
    s->pp_Rate = rate;
    s->pp_RateIndex = RateRadioIndex(rate);
    if (!project)
        return rate;
    SetProjectRate(project, rate);
    TellTitle(project);
    if (HasProjektViews())
        ProjektViews().RangeChanged(project, project->pi_RangeInfo, 0);
    // A shown bar grid keeps its tempo at the new rate.
    if (project->pi_GridOn && project->pi_GridShown && project->pi_GridMode == kGridKindFixedBars &&
        project->pi_Tempo > 0.0) {
        // Samples per beat: 44100 at tempo 120 gives 22050.
        project->pi_GridSpacing = rate * 60.0 / project->pi_Tempo;
        project->pi_GridOffset = 0;
        if (HasProjektViews())
            ProjektViews().ProjektChanged(project);
    }
    return rate;
}

void PlayParamProjektRate(PlayParamState* s, ProjektInfo* project, int32_t rate)
{
    // PlayParamChooseRate below resets the pitch to 1.0, so it is saved here and put back after
    // the new rate is in.
    const double pitch = s->pp_Pitch;
    if (RateRadioIndex(rate) >= 0) {
        PlayParamChooseRate(s, project, rate);
    } else if (rate > 0) {
        rate = std::min(rate, kPlayParamMaxRate);
        s->pp_Rate = rate;
        s->pp_RateIndex = -1;
        if (project) {
            SetProjectRate(project, rate);
            TellTitle(project);
        }
    }
    s->pp_Pitch = pitch;
    s->pp_EffectiveRate = Truncated(s->pp_Rate * pitch);
    PlayParamRefresh(s);
}

int PlayParamPlayOnce(ProjektInfo* project)
{
    if (ToggleStateTook())
        return 1;
    // A second press during play means stop. Without a project there is nothing to start, so it
    // takes the same way out.
    if (PlayActive || !project) {
        StopPlay();
        return 1;
    }
    project->pi_PlayMode = PM_ONCE;
    // A time-code message has just been taken: the press is its echo, and the chase target goes.
    const uint32_t since = timeGetTime() - static_cast<uint32_t>(SyncLastStartTime);
    // A start time of 0 means no message was taken. The unsigned difference stays right when
    // timeGetTime wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (SyncLastStartTime != 0 && since < kTimeCodeEchoMs) {
        SyncStartRequest = 0;
        return 0;
    }
    return StartOnce(project, FLAG_PUNCH_IN | FLAG_LIVE_INPUT);
}

int PlayParamPlayLoop(ProjektInfo* project)
{
    if (ToggleStateTook())
        return 1;
    if (PlayActive || !project) {
        StopPlay();
        return 1;
    }
    // The other mode bits are kept. Unlike StartOnce, this path never turns into recording.
    project->pi_PlayMode &= ~(PM_ONCE | PM_OUTSIDE);
    CurrentProjekt = project;
    MarkPlayStartLocal();
    if (!PreparePlay(project))
        return 0;
    return StartPlay(project);
}

void PlayParamStop()
{
    // Left at 1, the state would make the next play press count as a stop.
    PlayToggleState = 0;
    StopPlay();
}

int PlaySelectionOnce(ProjektInfo* project, int wholeFirst)
{
    if (ToggleStateTook())
        return 1;
    if (wholeFirst && project && project->pi_Length > 0) {
        // The views get the old range along with the change, so it is copied before the fields are
        // overwritten.
        const RangeInfo before = project->pi_RangeInfo;
        RangeInfo& r = project->pi_RangeInfo;
        r.ri_Left = 0;
        r.ri_Right = project->pi_Length;
        if (SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples)) {
            r.ri_Top = first->si_MaxValue / 2;
            r.ri_Bottom = first->si_MinValue / 2;
        }
        // Both channels at -1 mean none is chosen, so the range takes them all: a pi_Mode of 2
        // gives channels 0 to 1.
        if (r.ri_StartChannel == -1 && r.ri_EndChannel == -1) {
            r.ri_StartChannel = 0;
            r.ri_EndChannel = project->pi_Mode - 1;
        }
        project->pi_PrevRangeInfo = r;
        if (HasProjektViews())
            ProjektViews().RangeChanged(project, before, 1);
    }
    // Comes after the range change, so with wholeFirst a press that stops a running play may still
    // have selected the whole project.
    if (PlayActive || !project) {
        StopPlay();
        return 1;
    }
    return StartOnce(project, FLAG_PUNCH_IN);
}
