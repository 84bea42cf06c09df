// Hostile and damaged input through every command that reads files: no crash, no hang, a clear
// message when the command fails, and nothing written outside the data root.
#include "core/common/TextCodecs.h"

#include "TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

const QString kSampleDevice = dataPath(QStringLiteral("sample/ABC12345678"));
const QString kSampleFile = kSampleDevice + QStringLiteral("/0001/0001.txt");

// Every numeric header value replaced by a negative or a huge number, alternately.
QByteArray withHostileNumbers(const QByteArray &aFile)
{
    QByteArrayList lines = aFile.split('\n');
    static const QRegularExpression number(QStringLiteral("^(.*:\\s*)(\\d+)\\s*$"));
    for (int i = 1; i < 34 && i < lines.size(); ++i) {
        QByteArray l = lines[i];
        l.chop(l.endsWith('\r') ? 1 : 0);
        const auto m = number.match(QString::fromLatin1(l));
        if (m.hasMatch())
            lines[i] = m.captured(1).toLatin1() + (i % 2 ? "-5" : "99999999999999") + "\r";
    }
    return lines.join('\n');
}

QMap<QString, QByteArray> hostileFiles()
{
    const QByteArray sample = readFile(kSampleFile);
    QMap<QString, QByteArray> files;
    files[QStringLiteral("truncated-header.txt")] = sample.left(300);
    files[QStringLiteral("truncated-data.txt")] = sample.left(sample.size() / 2);
    QByteArray garbage(65536, Qt::Uninitialized);
    QRandomGenerator rng(99);
    for (char &c : garbage)
        c = static_cast<char>(rng.bounded(256));
    files[QStringLiteral("garbage.txt")] = garbage;
    files[QStringLiteral("long-line.txt")] = QByteArray(10 * 1024 * 1024, 'A') + "\r\n";
    files[QStringLiteral("markers.txt")] = QByteArray("\xA7\xAC\x87\xA8\xA6\x94\xA1\xB6").repeated(8000);
    // The same text in UTF-8 instead of Windows-1250.
    files[QStringLiteral("utf8.txt")] = cp1250ToUnicode(sample).toUtf8();
    files[QStringLiteral("numbers.txt")] = withHostileNumbers(sample);
    QByteArray key = sample;
    key.replace("ABC 12345678", "..\\..\\x    ").replace("ABC12345678", "../x/../../");
    files[QStringLiteral("hostile-key.txt")] = key;
    QByteArray slash = sample;
    slash.replace("ABC 12345678", "a/b         ").replace("ABC12345678", "a/b/c/d/e/f");
    files[QStringLiteral("slash-key.txt")] = slash;
    files[QStringLiteral("empty.txt")] = {};
    return files;
}

QStringList treeOutside(const QString &aTop, const QString &aExcluded)
{
    QStringList out;
    QDirIterator it(aTop, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!p.startsWith(aExcluded))
            out << p.mid(aTop.size());
    }
    out.sort();
    return out;
}

} // namespace

TEST(HostileInput, EveryReaderFailsCleanly)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString inputs = top.filePath(QStringLiteral("in/deep/er"));
    const QString root = top.filePath(QStringLiteral("root"));
    QDir().mkpath(inputs);
    QDir().mkpath(root);
    const auto files = hostileFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(inputs + u'/' + it.key(), it.value());
    // A card folder holding each hostile file as its first report, and one with a hostile name.
    QStringList cards;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString card = top.filePath(QStringLiteral("cards/%1").arg(it.key()));
        writeFile(card + QStringLiteral("/ABC12345678/0001/0001.txt"), it.value());
        cards << card;
    }
    // Card folders whose device folder names a path (backslashes are ordinary characters here).
    QStringList namedCards;
    for (const QString &name :
         {QStringLiteral("..\\..\\x"), QStringLiteral("ABC1234..\\x"), QStringLiteral("...")}) {
        const QString card = top.filePath(QStringLiteral("named/%1").arg(namedCards.size()));
        writeFile(card + u'/' + name + QStringLiteral("/0001/0001.txt"),
                  files.value(QStringLiteral("hostile-key.txt")));
        namedCards << card;
    }
    const QStringList before = treeOutside(top.path(), root);

    static const QRegularExpression englishPlatformText(
        QStringLiteral("not a valid|out of bounds|std::|basic_string|Access violation"));
    const QList<QStringList> commands = {
        {QStringLiteral("header")},   {QStringLiteral("parse")},  {QStringLiteral("show")},
        {QStringLiteral("receipts")}, {QStringLiteral("serial")}, {QStringLiteral("hash")},
        {QStringLiteral("open")},     {QStringLiteral("ecb")},    {QStringLiteral("idfile")},
        {QStringLiteral("fmr")},
    };
    auto check = [&](const QStringList &aArgs) {
        SCOPED_TRACE(aArgs.join(u' ').toStdString());
        const TRun r = cli(QStringList{QStringLiteral("--data-root"), root} + aArgs);
        ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << "exit " << r.ExitCode << " (crash or hang)";
        if (r.ExitCode == 1) {
            EXPECT_FALSE(r.Err.trimmed().isEmpty()) << "a failure without a message";
        }
        EXPECT_FALSE(QString::fromUtf8(r.Err).contains(englishPlatformText)) << r.Err.toStdString();
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        for (const auto &c : commands)
            check(c + QStringList{inputs + u'/' + it.key()});
    for (const QString &card : cards) {
        check({QStringLiteral("card"), card});
        check({QStringLiteral("open"), card + QStringLiteral("/ABC12345678")});
        check({QStringLiteral("report"), card + QStringLiteral("/ABC12345678")});
    }
    for (const QString &card : namedCards)
        check({QStringLiteral("card"), card});
    EXPECT_EQ(treeOutside(top.path(), root), before) << "something was written outside the data root";
}
