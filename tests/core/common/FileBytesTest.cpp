#include "core/common/FileBytes.h"

#include "TestUtil.h"
#include "core/common/Errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

QByteArray bytesOf(qsizetype aSize, char aSeed)
{
    QByteArray b(aSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < aSize; ++i)
        b[i] = static_cast<char>(aSeed + i * 7);
    return b;
}

} // namespace

// One reader goes from file to file: each Load gives exactly that file's bytes (a shorter file
// after a longer one included), and a part read first is continued, not read again.
TEST(FileBytes, ReadsFilesOneAfterAnotherWholeOrInParts)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    writeFile(big, bytesOf(300 * 1024 + 17, 'a'));
    writeFile(small, bytesOf(33, 'x'));
    writeFile(empty, QByteArray());

    TFileBytes f;
    EXPECT_EQ(f.Load(big), bytesOf(300 * 1024 + 17, 'a'));
    EXPECT_EQ(f.Load(small), bytesOf(33, 'x'));
    EXPECT_EQ(f.Load(empty), QByteArray());
    EXPECT_EQ(f.Load(big), bytesOf(300 * 1024 + 17, 'a'));

    f.Open(big);
    EXPECT_EQ(f.Size(), 300 * 1024 + 17);
    EXPECT_EQ(f.Got(), 0);
    f.ReadUpTo(64 * 1024);
    EXPECT_EQ(f.Bytes(), bytesOf(64 * 1024, 'a'));
    f.ReadUpTo(1000); // already there
    EXPECT_EQ(f.Got(), 64 * 1024);
    f.ReadUpTo(1 << 20); // past the end: the whole file
    EXPECT_EQ(f.Bytes(), bytesOf(300 * 1024 + 17, 'a'));
    f.Close();
    EXPECT_EQ(f.Bytes(), bytesOf(300 * 1024 + 17, 'a')); // the bytes outlive the file
}

TEST(FileBytes, MissingFileOrFolderIsAnInputError)
{
    QTemporaryDir dir;
    TFileBytes f;
    for (const QString &name : {dir.filePath(QStringLiteral("none.txt")), dir.path()}) {
        try {
            f.Load(name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nie można otworzyć pliku ") + name + u':'))
                << e.message().toStdString();
        }
    }
}
