// The desktop registration of the project file type, written into a private data folder.
#include "shell/ui/ShellFileType.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folders whose MIME database a registration asked to rebuild (no tool is started).
QStringList g_mimeUpdates;
void RecordMimeUpdate(const QString& folder)
{
    g_mimeUpdates.append(folder);
}

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ShellFileTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        g_mimeUpdates.clear();
        savedUpdater = SetMimeDatabaseUpdater(&RecordMimeUpdate);
    }
    void TearDown() override
    {
        SetMimeDatabaseUpdater(savedUpdater);
        qputenv("XDG_DATA_HOME", saved);
    }
    QString Mime() const { return dir.path() + "/mime/packages/zubrano.xml"; }
    QString Entry() const { return dir.path() + "/applications/zubrano.desktop"; }

    QTemporaryDir dir;
    QByteArray saved;
    MimeDatabaseUpdater savedUpdater = nullptr;
};

TEST_F(ShellFileTypeTest, ProjectTypeGetsItsExtensionAndTheProgramOpensIt)
{
    ASSERT_EQ(RegisterShellFileType("Zubra3.Document", "Zubrano Sounds", ".hdp"), 1);
    const QString mime = ReadAll(Mime());
    EXPECT_TRUE(mime.contains("type=\"application/x-zubra3-document\"")) << mime.toStdString();
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.hdp\"/>"));
    EXPECT_TRUE(mime.contains("<comment>Zubrano Sounds</comment>"));
    const QString entry = ReadAll(Entry());
    EXPECT_TRUE(entry.contains("MimeType=application/x-zubra3-document;"));
    EXPECT_TRUE(entry.contains(" %f\n")) << entry.toStdString();
    // The new package asks for the database once; an unchanged one does not again.
    EXPECT_EQ(g_mimeUpdates, QStringList{dir.path() + "/mime"});
    ASSERT_EQ(RegisterShellFileType("Zubra3.Document", "Zubrano Sounds", ".hdp"), 1);
    EXPECT_EQ(g_mimeUpdates.size(), 1);
}

TEST_F(ShellFileTypeTest, EmptyIdRegistersNothingAndEmptyNameTakesTheId)
{
    EXPECT_EQ(RegisterShellFileType("", "Name", ".hdp"), 0);
    EXPECT_FALSE(QFile::exists(Entry()));
    ASSERT_EQ(RegisterShellFileType("Zubra3.Document", "", ".hdp"), 1);
    EXPECT_TRUE(ReadAll(Mime()).contains("<comment>Zubra3.Document</comment>"));
}

TEST_F(ShellFileTypeTest, ExtensionOwnedByAnotherTypeIsLeftAlone)
{
    // Every desktop's MIME database knows ".wav"; the program must not claim it.
    ASSERT_EQ(RegisterShellFileType("Zubra3.Document", "Sounds", ".wav"), 1);
    EXPECT_FALSE(QFile::exists(Mime()));
    EXPECT_TRUE(QFile::exists(Entry()));
    EXPECT_TRUE(g_mimeUpdates.isEmpty());
}

} // namespace
