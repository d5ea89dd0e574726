/*
 * Keeps one sample count and its four texts in step. The text of a field that is left goes from
 * Apply through Parse, which picks the converter by control number, into Fill, which rewrites all
 * the fields from the one number.
 */
#include "engine/ui/TimeFieldGroup.h"

#include <cstring>

#include "engine/display/PositionText.h"
#include "platform/ui/Dialog.h"

void TimeFieldGroup::Fill(CDialog& dialog, const ProjektInfo* project, int32_t value)
{
    m_value = value;
    char text[kPositionTextChars];
    FormatSampleCount(value, text);
    dialog.SetDlgItemText(m_ids.samples, QString::fromUtf8(text));
    if (project) {
        FormatMilliseconds(project, value, text);
        dialog.SetDlgItemText(m_ids.milliseconds, QString::fromUtf8(text));
        FormatTimeCode(project, value, text);
        dialog.SetDlgItemText(m_ids.timeCode, QString::fromUtf8(text));
        FormatBarsBeats(project, value, m_isLength, text);
        dialog.SetDlgItemText(m_ids.bars, QString::fromUtf8(text));
    }
    // Cleared after the last write, so that a change notification raised by filling a field does
    // not leave the group marked.
    m_changed = false;
}

bool TimeFieldGroup::Owns(int id) const
{
    return id == m_ids.samples || id == m_ids.milliseconds || id == m_ids.timeCode || id == m_ids.bars;
}

int32_t TimeFieldGroup::Parse(const ProjektInfo* project, int id, const char* text) const
{
    if (id == m_ids.milliseconds)
        return TextMsToSamples(project, text);
    if (id == m_ids.timeCode)
        return TextSMPTEToSamples(project, text);
    if (id == m_ids.bars)
        return TextBarsToSamples(project, text, m_isLength);
    // Any other number is read as a sample count, so Apply asks Owns first.
    return TextToSamples(text);
}

bool TimeFieldGroup::Apply(CDialog& dialog, const ProjektInfo* project, int id)
{
    if (!m_changed || !Owns(id))
        return false;
    char text[kTimeTextChars + 1] = {};
    const QByteArray bytes = dialog.GetDlgItemText(id).toUtf8();
    // The zeroed buffer is one longer than the copy, so a cut text still ends in a null.
    std::strncpy(text, bytes.constData(), kTimeTextChars);
    Fill(dialog, project, Parse(project, id, text));
    return true;
}
