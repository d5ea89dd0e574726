#include "shell/ui/dialogs/FileDialogs.h"

#include "cd/ui/MediaPlayer.h"
#include "platform/MediaDecoder.h"
#include "platform/MediaSound.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"
#include "store/Internal.h"
#include "store/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <cstring>
#include <memory>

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

// The sound a preview opened: the preview's "device", kept here so that whoever ends a dialog
// can close it.
std::unique_ptr<MediaSoundPlayer> g_previewSound;

// The sound of the file under the cursor, with its description, "Play" and "Stop".
class PreviewPane : public QWidget {
public:
    explicit PreviewPane(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_info = new QLabel(this);
        m_info->setObjectName(QStringLiteral("previewInfo"));
        m_play = new QPushButton(QStringLiteral("Play"), this);
        m_play->setObjectName(QStringLiteral("previewPlay"));
        m_stop = new QPushButton(QStringLiteral("Stop"), this);
        m_stop->setObjectName(QStringLiteral("previewStop"));
        // Neither button takes Return from the dialog's OK.
        m_play->setAutoDefault(false);
        m_stop->setAutoDefault(false);
        row->addWidget(m_info, 1);
        row->addWidget(m_play);
        row->addWidget(m_stop);
        m_pump = new QTimer(this);
        m_pump->setInterval(20);
        connect(m_play, &QPushButton::clicked, this, [this] { Play(); });
        connect(m_stop, &QPushButton::clicked, this, [this] { Stop(); });
        connect(m_pump, &QTimer::timeout, this, [this] { Pump(); });
        Show(QString());
    }
    ~PreviewPane() override { CloseFilePreviewDevice(); }

    // The cursor moved to path (a folder or nothing: no sound).
    void Show(const QString& path)
    {
        CloseFilePreviewDevice();
        m_pump->stop();
        m_path = QFileInfo(path).isFile() ? path : QString();
        std::unique_ptr<MediaDecoder> decoder = m_path.isEmpty() ? nullptr : MediaDecoder::Open(m_path.toStdString());
        if (decoder) {
            const MediaAudioFormat& f = decoder->Format();
            m_info->setText(QStringLiteral("%1 Hz, %2 Bit, %3")
                                .arg(f.ma_SampleRate)
                                .arg(f.ma_Bits)
                                .arg(f.ma_Channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono")));
        } else {
            m_info->clear();
        }
        m_play->setEnabled(decoder != nullptr);
        m_stop->setEnabled(false);
    }

private:
    void Play()
    {
        if (m_path.isEmpty())
            return;
        std::string error;
        if (!g_previewSound)
            g_previewSound = MediaSoundPlayer::Open(m_path.toStdString(), &error);
        if (!g_previewSound) {
            m_info->setText(QString::fromStdString(error));
            return;
        }
        const int32_t chosen = LinkedSoundDevice();
        const MMRESULT rc = g_previewSound->Play(uint32_t(chosen >= 0 ? chosen : std::max<int32_t>(Settings.PlayDevice, 0)));
        if (rc != MMSYSERR_NOERROR) {
            m_info->setText(QString::fromUtf8(DriverErrorText(rc)));
            CloseFilePreviewDevice();
            return;
        }
        m_stop->setEnabled(true);
        m_pump->start();
    }
    void Stop()
    {
        // A new "Play" goes on where this one stopped.
        if (g_previewSound)
            g_previewSound->Stop();
        m_pump->stop();
        m_stop->setEnabled(false);
    }
    void Pump()
    {
        if (g_previewSound && g_previewSound->Pump())
            return;
        // The sound has ended: the next "Play" starts it from the beginning.
        CloseFilePreviewDevice();
        m_pump->stop();
        m_stop->setEnabled(false);
    }

    QString m_path;
    QLabel* m_info = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_pump = nullptr;
};

} // namespace

void CloseFilePreviewDevice()
{
    if (!g_previewSound)
        return;
    g_previewSound->Stop();
    g_previewSound.reset();
}

bool FilePreviewOpen()
{
    return g_previewSound != nullptr;
}

bool FilePreviewPlaying()
{
    return g_previewSound && g_previewSound->Playing();
}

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
    if (request.preview) {
        auto* pane = new PreviewPane(&dlg);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
            grid->addWidget(pane, grid->rowCount(), 0, 1, grid->columnCount());
        QObject::connect(&dlg, &QFileDialog::currentChanged, pane, &PreviewPane::Show);
        // A typed name that names a file is under the cursor as well.
        if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(edit, &QLineEdit::textEdited, pane, [&dlg, pane](const QString& text) {
                const QString path = dlg.directory().absoluteFilePath(text);
                if (!text.isEmpty() && QFileInfo(path).isFile())
                    pane->Show(path);
            });
    }
    const bool accepted = g_fileAnswer ? g_fileAnswer(dlg) : dlg.exec() == QDialog::Accepted;
    // Whatever the dialog's preview opened ends with it.
    CloseFilePreviewDevice();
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
