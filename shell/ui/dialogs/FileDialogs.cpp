#include "shell/ui/dialogs/FileDialogs.h"

#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"
#include "store/Internal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <cstring>

char DirectoryDialogPath[260] = {};

namespace {

CZubFileDialog::TestAnswer g_fileAnswer = nullptr;
CDirectoryDialog::TestAnswer g_folderAnswer = nullptr;

QWidget* DefaultParent(QWidget* parent)
{
    if (parent)
        return parent;
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// Leaves out the program's own files that lie beside the user's (undo copies, journals, the
// temporary files of saves under way): they are never the user's to open or to save over.
class ScratchFileFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex entry = files->index(row, 0, parent);
        return files->isDir(entry) || !IsProgramScratchName(files->fileName(entry).toStdString());
    }
};

} // namespace

QStringList FilterTextToNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i];
        const QString pattern = parts[i + 1];
        if (desc.isEmpty() && pattern.isEmpty())
            break;
        QString patterns = pattern;
        patterns.replace(';', ' ');
        // Qt reads the patterns from the last brackets of the text it shows. The description
        // often ends with exactly those brackets already and then stands as it is; otherwise
        // (no brackets, or ';' between the patterns) they are appended.
        const QString shown = desc.trimmed();
        if (shown.endsWith(QString("(%1)").arg(pattern.trimmed())) && !pattern.contains(';'))
            out << shown;
        else
            out << QString("%1 (%2)").arg(shown, patterns.trimmed());
    }
    return out;
}

CZubFileDialog::CZubFileDialog(QWidget* parent) : m_parent(DefaultParent(parent))
{
}

QString CZubFileDialog::AcceptLabel() const
{
    return CFileDialogTitleId == FileDialogDeleteTitleId ? QStringLiteral("Delete") : QStringLiteral("OK");
}

void CZubFileDialog::SetTestAnswer(TestAnswer answer)
{
    g_fileAnswer = answer;
}

bool CZubFileDialog::Run(FileDialogRequest& request)
{
    QFileDialog dlg(m_parent, QString::fromStdString(request.title));
    // The toolkit's own dialog: the same on every desktop, and it runs under the offscreen
    // platform of the tests.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setProxyModel(new ScratchFileFilter(&dlg));
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else
        dlg.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (request.save && !request.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The detail list's columns fit their contents: names, sizes and dates are read whole.
    if (auto* details = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    dlg.setLabelText(QFileDialog::Accept, AcceptLabel());
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    const QStringList filters = FilterTextToNameFilters(QString::fromStdString(request.filter));
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size())) - 1;
        dlg.selectNameFilter(filters[index]);
    }
    if (!request.folder.empty())
        dlg.setDirectory(QString::fromStdString(request.folder));
    if (!request.defaultExt.empty())
        dlg.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    const QString proposed = QString::fromStdString(request.fileName);
    // A proposed name with wildcards ("*.HDP") only narrows the list, as the platform's
    // dialog treats it.
    if (!proposed.isEmpty()) {
        if (proposed.contains('*') || proposed.contains('?')) {
            // Several patterns are kept with ';' between them ("*.mid;*.avi;*.wav"); Qt reads
            // them only with spaces between, else as one pattern that matches no file.
            const QString patterns = QFileInfo(proposed).fileName().replace(';', ' ').simplified();
            dlg.setNameFilters(QStringList{QString("%1 (%1)").arg(patterns)} + filters);
        }
        else
            dlg.selectFile(QFileInfo(proposed).fileName());
    }
    const bool accepted = g_fileAnswer ? g_fileAnswer(dlg) : dlg.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty())
        return false;
    request.fileNames.clear();
    for (const QString& f : chosen)
        request.fileNames.push_back(f.toStdString());
    request.fileName = chosen.front().toStdString();
    const int idx = filters.indexOf(dlg.selectedNameFilter());
    if (idx >= 0)
        request.filterIndex = idx + 1;
    return true;
}

CDirectoryDialog::CDirectoryDialog(QWidget* parent) : m_parent(DefaultParent(parent))
{
}

void CDirectoryDialog::SetTestAnswer(TestAnswer answer)
{
    g_folderAnswer = answer;
}

namespace {

// Qt's folder mode refuses a typed folder that does not exist; the program asks itself whether to
// create it, so such a path ends the dialog like OK.
class FolderChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString missing;

    void accept() override
    {
        const QStringList typed = selectedFiles();
        if (!typed.isEmpty() && !typed.front().isEmpty() && !QFileInfo::exists(typed.front())) {
            missing = typed.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

bool CDirectoryDialog::Run(const QString& title, std::string& folder)
{
    FolderChooser dlg(m_parent, title);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Abbruch"));
    if (!folder.empty())
        dlg.setDirectory(QString::fromStdString(folder));
    const bool accepted = g_folderAnswer ? g_folderAnswer(dlg) : dlg.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    // The folder picked in the list or typed; with neither, the folder the dialog shows.
    QString shown = dlg.missing;
    if (shown.isEmpty()) {
        const QStringList picked = dlg.selectedFiles();
        shown = picked.isEmpty() || picked.front().isEmpty() ? dlg.directory().absolutePath() : picked.front();
    }
    shown = QDir::cleanPath(QFileInfo(shown).absoluteFilePath());
    if (!shown.endsWith('/'))
        shown += '/';
    const QByteArray utf8 = shown.toUtf8();
    const size_t n = std::min<size_t>(static_cast<size_t>(utf8.size()), sizeof DirectoryDialogPath - 1);
    std::memcpy(DirectoryDialogPath, utf8.constData(), n);
    DirectoryDialogPath[n] = 0;
    folder = DirectoryDialogPath;
    return true;
}

bool RunProgramFileDialog(FileDialogRequest& request, int titleId)
{
    CZubFileDialog dlg;
    if (titleId == 0 && !request.title.empty() &&
        QString::fromStdString(request.title) == LoadResString(FileDialogDeleteTitleId))
        titleId = FileDialogDeleteTitleId;
    dlg.CFileDialogTitleId = titleId;
    return dlg.Run(request);
}

bool RunProgramFolderDialog(std::string_view title, std::string& folder)
{
    CDirectoryDialog dlg;
    return dlg.Run(QString::fromUtf8(title.data(), static_cast<int>(title.size())), folder);
}
