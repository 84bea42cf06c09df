#include "core/common/FileBytes.h"

#include "TestUtil.h"
#include "core/common/Errors.h"

#include <QFile>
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

// A file written to while it is read: what it held when it was opened is read, never more, and a
// file cut shorter gives what is left. Bytes found through Bytes() and View() are the same.
TEST(FileBytes, FileThatGrowsOrShrinksWhileReadGivesWhatItHeld)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("day.txt"));
    const QByteArray start = bytesOf(3 * 1024 * 1024 + 5, 'q'); // past one large page
    struct TCase {
        qsizetype ReadFirst; // before the file changes
        qsizetype NewSize;   // what the file is cut or grown to
        qsizetype Expected;
    };
    for (const TCase &c :
         {TCase{0, start.size() + 4096, start.size()}, TCase{4096, start.size() + 1, start.size()},
          TCase{4096, 10000, 10000}, TCase{20000, 10000, 20000}, TCase{0, 0, 0}}) {
        writeFile(name, start);
        TFileBytes f;
        f.Open(name);
        f.ReadUpTo(c.ReadFirst);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.NewSize > start.size()) {
            file.seek(start.size());
            file.write(QByteArray(c.NewSize - start.size(), 'Z'));
        } else {
            file.resize(c.NewSize);
        }
        file.close();
        f.ReadAll();
        f.Close();
        EXPECT_EQ(f.Got(), c.Expected) << c.ReadFirst << " " << c.NewSize;
        EXPECT_EQ(f.Bytes(), start.first(c.Expected));
        EXPECT_EQ(QByteArray(f.View().data(), f.View().size()), start.first(c.Expected));
        EXPECT_EQ(f.View().data()[f.Got()], '\0'); // a C string's end after the bytes
    }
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
