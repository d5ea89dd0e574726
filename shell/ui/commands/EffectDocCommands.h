// The document's effect commands: the dialog effects that go through the effect launcher
// (normalizing, DC removal, channel swap), the object normalizing of VIPs, the float scaling,
// and the range operations called straight after the editable check (amplitude, phase,
// reverse, difference, sample count). The document's command map (shell/ui/commands/DocCommandMap.cpp)
// lists them.
//
// An effect whose engine is not built has no row in the effect table, so the map gives its
// command no handler and the framework greys it. GUI thread only.
#pragma once

class CCmdUI;
class CZub4Doc;

// 32873, 33197, 33257: ApplyFunction with the command's effect type, then the focus back.
void EffectCommand(CZub4Doc& doc, unsigned id);
// 33266: on a VIP the object gains, on a wave project normalizing.
void NormalizeObjectsCommand(CZub4Doc& doc, unsigned id);
// 33367: float data of the old 24-bit scale rescaled.
void FloatScalingDocCommand(CZub4Doc& doc, unsigned id);
// 32868, 32869, 32870, 33264, 33265, 32871, 33238, 32951, 32952.
void RangeOperationCommand(CZub4Doc& doc, unsigned id);

// 32872 fade, 32919 echo, 32936 filters: their dialog on an editable wave project, then the
// effect over the range.
void ClassicRangeCommand(CZub4Doc& doc, unsigned id);
// 33310 and 1563: "Samplerate anpassen", a new project at another rate; 33310 also copies the
// result back into a temporary source project.
void SampleRateCommand(CZub4Doc& doc, unsigned id);
// 1559 (no menu entry): the DSP 4 dialog's new-project resampling.
void Dsp4Command(CZub4Doc& doc, unsigned id);
// 33279 "Wellenform-Generator...": a new project filled with a waveform.
void GeneratorDocCommand(CZub4Doc& doc, unsigned id);
// 33209 (no menu entry): "S" and "E" markers around the quiet stretches of the range.
void RemoveSilenceCommand(CZub4Doc& doc, unsigned id);
// 1562: the "DSP 7" delay bank over the range.
void Dsp7Command(CZub4Doc& doc, unsigned id);
void UpdateNormalizeObjects(CZub4Doc& doc, CCmdUI* ui);  // 33266
void UpdateHalveSampleCount(CZub4Doc& doc, CCmdUI* ui);  // 32952

// 33234 "&Hole NoiseSample": the range (on a VIP, of the first selected object's source) copied
// into the internal wave project "NoiseSample", which the noise effects take as their noise
// sample. A run the user stops leaves no "NoiseSample".
void FetchNoiseSampleCommand(CZub4Doc& doc, unsigned id);
