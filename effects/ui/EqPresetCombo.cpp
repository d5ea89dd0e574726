/*
 * Fills a dialog's preset combo box from the files of the effect preset folder and turns the
 * chosen entry, or a file picked in a file dialog, into equaliser values. Files are read through
 * LoadFile, which hands the values to the Take callback; the unsaved and mixer entries go through
 * TakeRecord instead, and Refresh then lets the dialog redraw. A callback that is not set is
 * skipped, so they belong in place before Fill(true), which already applies an entry. The
 * remembered index lives in the caller's EqPresetMemory, and changes made to the list by code run
 * under a QSignalBlocker.
 */
#include "effects/ui/EqPresetCombo.h"

#include "effects/DynamicsPreset.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "platform/ui/Dialog.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Full path, written by LoadButton and SaveButton when the file lies outside the preset folder;
// Select reads it back when the other-folder entry is chosen.
std::string gEqOtherFolderPreset;

namespace {

constexpr int IdsPresetTitle = 203;       // "Name für Effekt-Setup-Datei..."
constexpr int IdsMixerEntry = 221;        // "Parameter vom Mixer oder vom Objekt-Editor "
constexpr int IdsOtherFolderEntry = 149;  // "Preset aus einem anderen Verzeichnis ..."
constexpr int IdsDeletePreset = 61437;    // "Dieses Preset wird gelöscht. Sind Sie sicher?"
constexpr int IdsUse = 61362;             // "Verwenden"
constexpr int IdsCancel = 61368;          // "Abbruch"

QString Res(int id)
{
    return QString::fromUtf8(GetResString(id));
}

// absolutePath drops the file name and the last slash, so the slash is put back: "/a/b/x.peq"
// gives "/a/b/".
std::string FolderOf(const std::string& path)
{
    return (QFileInfo(QString::fromStdString(path)).absolutePath() + '/').toStdString();
}

} // namespace

EqPresetCombo::EqPresetCombo(CDialog* dialog, const EqPresetKind& kind, EqPresetMemory& memory)
    : m_dialog(dialog), m_kind(kind), m_memory(memory)
{
    // Only an empty folder is filled in, so one chosen earlier in the program run is kept.
    if (m_memory.pm_LoadFolder.empty())
        m_memory.pm_LoadFolder = EffectPresetFolder();
    if (m_memory.pm_SaveFolder.empty())
        m_memory.pm_SaveFolder = EffectPresetFolder();
}

QString EqPresetCombo::UnsavedText() const
{
    return Res(m_kind.pk_UnsavedTextId);
}

QString EqPresetCombo::MixerText()
{
    return Res(IdsMixerEntry);
}

QString EqPresetCombo::OtherFolderText()
{
    return Res(IdsOtherFolderEntry);
}

// The "x" is a dummy file name: FolderOf cuts off the last part of a path, and this way both sides
// go through the same normalisation. Folders that differ only in case count as the same.
bool EqPresetCombo::InPresetFolder(const std::string& path) const
{
    return QString::fromStdString(FolderOf(path)).compare(QString::fromStdString(FolderOf(EffectPresetFolder() + "x")),
                                                          Qt::CaseInsensitive) == 0;
}

bool EqPresetCombo::LoadFile(const std::string& path)
{
    EqPreset preset;
    preset.ep_Bands = m_kind.pk_Bands;
    // The file is read into a local first, so a refusal leaves both LastLoaded and the dialog's
    // values as they were.
    if (!ReadEqPreset(path.c_str(), &preset)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return false;
    }
    if (LastLoaded)
        *LastLoaded = preset;
    if (Take)
        Take(preset);
    return true;
}

void EqPresetCombo::Fill(bool apply)
{
    QComboBox* list = m_dialog->GetComboBox(m_kind.pk_Combo);
    if (!list)
        return;
    {
        // Without the blocker, clearing and refilling could run Select on a half-built list and
        // overwrite the remembered index.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItem(UnsavedText());
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
        const QDir folder(QString::fromStdString(EffectPresetFolder()));
        const QStringList files =
            folder.entryList({QStringLiteral("*.") + m_kind.pk_Ext}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            // Only the last suffix is cut, so "a.b.peq" is listed as "a.b". A name equal to an
            // entry already there, such as the unsaved one, is not added again.
            const QString base = QFileInfo(f).completeBaseName();
            if (list->findText(base) < 0)
                list->addItem(base);
        }
        if (files.isEmpty()) {
            list->setCurrentIndex(0);
        } else {
            // The list can be shorter than at the last use: with 4 entries a remembered index of 7
            // becomes 3.
            m_memory.pm_Index = std::clamp(m_memory.pm_Index, 0, list->count() - 1);
            list->setCurrentIndex(m_memory.pm_Index);
        }
    }
    if (apply)
        Select();
    // Evaluated after Select, which may have set the index to 0. Index 0 is the unsaved entry,
    // which has no file to delete.
    m_dialog->EnableDlgItem(m_kind.pk_Delete, list->count() > 0 && m_memory.pm_Index > 0);
}

void EqPresetCombo::SelectText(const QString& text, bool addMissing)
{
    QComboBox* list = m_dialog->GetComboBox(m_kind.pk_Combo);
    if (!list)
        return;
    const QSignalBlocker quiet(list);
    if (addMissing && list->findText(text) < 0)
        list->addItem(text);
    const int at = list->findText(text);
    // A text that is not found leaves both the selection and the remembered index alone.
    if (at >= 0) {
        list->setCurrentIndex(at);
        m_memory.pm_Index = at;
    }
}

void EqPresetCombo::Select()
{
    QComboBox* list = m_dialog->GetComboBox(m_kind.pk_Combo);
    if (!list || list->currentIndex() < 0)
        return;
    m_memory.pm_Index = list->currentIndex();
    const QString entry = list->currentText();
    // A blank entry applies nothing and leaves the dialog unrefreshed, though its index is already
    // remembered.
    if (entry == QStringLiteral(" "))
        return;
    // The unsaved entry is always the first.
    const bool unsaved = list->currentIndex() == 0 || entry == UnsavedText();
    if (!unsaved && entry == OtherFolderText()) {
        LoadFile(gEqOtherFolderPreset);
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
        // Remembered as 0 because Fill does not put this entry into the rebuilt list; its own
        // index would then point at some other entry.
        m_memory.pm_Index = 0;
    } else if (unsaved || entry == MixerText()) {
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
        m_memory.pm_Index = 0;
        if (TakeRecord)
            TakeRecord(!unsaved);
    } else {
        LoadFile(EffectPresetFolder() + entry.toStdString() + "." + m_kind.pk_Ext);
        m_dialog->EnableDlgItem(m_kind.pk_Delete, list->count() > 0);
    }
    // Runs even after a refused file, so the dialog shows the values still in force.
    if (Refresh)
        Refresh();
}

void EqPresetCombo::LoadButton()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", m_memory.pm_LoadFolder.c_str());
    // Both buffers go in as a proposal and come back as the choice: name starts as a pattern such
    // as "*.geq" and returns as the file name that is appended to folder.
    std::snprintf(name, sizeof name, "*.%s", m_kind.pk_Ext);
    if (!FileDialogById(IdsPresetTitle, folder, name, m_kind.pk_FilterId, FileDialogOpen))
        return;
    const std::string path = std::string(folder) + name;
    m_memory.pm_LoadFolder = folder;
    // The entry is only selected here, silently; the values are taken once, by LoadFile below.
    if (!InPresetFolder(path)) {
        SelectText(OtherFolderText(), true);
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
        gEqOtherFolderPreset = path;
        m_memory.pm_Index = 0;
    } else {
        SelectText(QFileInfo(QString::fromStdString(path)).completeBaseName(), false);
    }
    LoadFile(path);
    if (Refresh)
        Refresh();
}

void EqPresetCombo::SaveButton()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", m_memory.pm_SaveFolder.c_str());
    std::snprintf(name, sizeof name, "*.%s", m_kind.pk_Ext);
    if (!FileDialogById(IdsPresetTitle, folder, name, m_kind.pk_FilterId, FileDialogSave))
        return;
    m_memory.pm_SaveFolder = folder;
    std::string path = std::string(folder) + name;
    // A name typed without a suffix gets the kind's own: "soft" becomes "soft.geq", while
    // "soft.txt" stays as it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += std::string(".") + m_kind.pk_Ext;
    EqPreset preset = Current ? Current() : EqPreset{};
    // The kind decides the band count, also when Current is not set and default values are
    // written.
    preset.ep_Bands = m_kind.pk_Bands;
    // A preset that is not on disk must not appear in the list as if it were.
    if (!WriteEqPreset(path.c_str(), preset)) {
        ShowFileMessage(IdsFileNotWritten, path.c_str());
        return;
    }
    if (!InPresetFolder(path)) {
        SelectText(OtherFolderText(), true);
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
        gEqOtherFolderPreset = path;
        m_memory.pm_Index = 0;
    } else {
        // The entry is added when missing, since a new file was not there when Fill read the
        // folder.
        SelectText(QFileInfo(QString::fromStdString(path)).completeBaseName(), true);
        m_dialog->EnableDlgItem(m_kind.pk_Delete, true);
    }
}

void EqPresetCombo::DeleteButton()
{
    QComboBox* list = m_dialog->GetComboBox(m_kind.pk_Combo);
    if (!list || list->currentIndex() < 0)
        return;
    const QString entry = list->currentText();
    if (entry == QStringLiteral(" "))
        return;
    if (AskUserId(IdsDeletePreset, IdsUse, IdsCancel) == 1) {
        const std::string path = EffectPresetFolder() + entry.toStdString() + "." + m_kind.pk_Ext;
        std::remove(path.c_str());
        const int at = list->currentIndex();
        const QSignalBlocker quiet(list);
        list->removeItem(at);
        // The entry before the removed one becomes current: removing index 3 selects 2, removing
        // index 0 stays at 0.
        list->setCurrentIndex(std::max(0, at - 1));
    }
    if (list->count() == 0)
        m_dialog->EnableDlgItem(m_kind.pk_Delete, false);
    // The blocker has kept the combo's change signal back, so the new current entry is applied by
    // hand.
    Select();
}

// The band count is taken from values and capped at 5; the preset's own count is not compared.
int EqDiffersFromPreset(const EqPreset& values, const EqPreset& preset)
{
    if (values.ep_Volume != preset.ep_Volume)
        return 1;
    for (int b = 0; b < values.ep_Bands && b < 5; ++b) {
        const EqPresetBand& a = values.ep_Band[b];
        const EqPresetBand& p = preset.ep_Band[b];
        // Frequencies of 100.7 and 100.2 Hz count as equal, while gains of 3.0 and 3.1 differ.
        if (std::trunc(a.pb_Frequency) != std::trunc(p.pb_Frequency) || a.pb_Q != p.pb_Q || a.pb_Gain != p.pb_Gain)
            return 1;
    }
    return 0;
}
