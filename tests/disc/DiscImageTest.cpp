/*
 * Builds disc images of an electronic-copy archive through the disc master and reads them back
 * with bsdtar and xorriso, then drives the same path through a pseudo-drive and the command-line
 * burn. TArchive creates a fresh archive of two devices in a temporary folder for each test. A
 * test stages one device folder or all of them with StageArchiveContent, then records with
 * RecordImageFile or through a recorder opened on a "stdio:" path. The helpers reduce each
 * reader's output to a sorted, newline-joined list of names, so that expected and found compare as
 * strings. failure() turns an EPelmarError into its message, so that refusals can be checked by
 * text.
 */
#include "disc/ArchiveDisc.h"
#include "disc/DiscBurnerException.h"
#include "disc/DiscMaster.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Every file below aDir, relative path -> bytes.
QMap<QString, QByteArray> treeOf(const QString &aDir)
{
    // Hidden files are included, keys are relative to aDir with '/' separators, and QMap keeps
    // them sorted. The key-list comparison in OneDeviceReadBackByIndependentReaders relies on that
    // order.
    QMap<QString, QByteArray> out;
    QDirIterator it(aDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(QDir(aDir).relativeFilePath(p), readFile(p));
    }
    return out;
}

// Sorted and joined, so that a difference reads well.
std::string listed(const QSet<QString> &aNames)
{
    // A set has no order, so the names are sorted before joining; an empty set gives an empty
    // string.
    QStringList l(aNames.cbegin(), aNames.cend());
    l.sort();
    return l.join(u'\n').toStdString();
}

// The files and the folders above them.
std::string entriesOf(const QStringList &aFiles)
{
    QSet<QString> out;
    for (const QString &f : aFiles) {
        out.insert(f);
        // Adds every parent prefix at each '/', e.g. "A/0001/0001.txt" also adds "A" and "A/0001",
        // because bsdtar lists folders as entries too.
        for (qsizetype i = f.indexOf(u'/'); i >= 0; i = f.indexOf(u'/', i + 1))
            out.insert(f.left(i));
    }
    return listed(out);
}

// An electronic-copy archive of two devices made by the simulator: a non-fiscal device
// "-BC12345678" and a fiscal one, with a long name and a Polish name in one of them.
class TArchive
{
public:
    TArchive()
    {
        Root = Dir.filePath(QStringLiteral("Karvent/CDData"));
        QDir().mkpath(Root);
        // Two simulator runs of 8 reports each. The second device starts at report 195, so its
        // reports fill the folders 0100 and 0200. A constructor cannot use ASSERT, so a failed run
        // throws.
        for (const auto &[key, first] : {std::pair{"ABC12345678", "1"}, std::pair{"XYZ00000042", "195"}}) {
            const TRun r = sim({QStringLiteral("archive"), Root, QStringLiteral("--unique-no"),
                                QString::fromLatin1(key), QStringLiteral("--reports"), QStringLiteral("8"),
                                QStringLiteral("--first-report"), QString::fromLatin1(first)});
            if (r.ExitCode != 0)
                throw std::runtime_error("pelmar-sim archive failed: " + r.Err.toStdString());
        }
        // The first device then has a name starting with '-'. A summary file with a long Polish
        // name and a 5000-byte file are added to the second device.
        QDir(Root).rename(QStringLiteral("ABC12345678"), QStringLiteral("-BC12345678"));
        writeFile(Root + QStringLiteral("/XYZ00000042/Zestawienie łączne sprzedaży za rok 2014.txt"),
                  "zestawienie\r\n");
        writeFile(Root + QStringLiteral("/XYZ00000042/range.txt"), QByteArray(5000, 'r'));
    }
    QTemporaryDir Dir;
    QString Root;
};

TRun runUtf8(const QString &aProgram, const QStringList &aArgs)
{
    // The tools then print Polish names as UTF-8, which the callers decode with fromUtf8. The
    // variable stays set for the rest of the process and for every program it starts afterwards.
    qputenv("LC_ALL", "C.UTF-8");
    return run(aProgram, aArgs);
}

// What bsdtar reads from the image: entry names without "./".
std::string bsdtarEntries(const QString &aIso)
{
    const TRun r = runUtf8(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), aIso});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    QSet<QString> out;
    for (const QString &line : QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts)) {
        QString name = line;
        // Leading "./", trailing '/' and the root "." entry are dropped, so the names match those
        // built by entriesOf.
        if (name.startsWith(QStringLiteral("./")))
            name = name.mid(2);
        if (name.endsWith(u'/'))
            name.chop(1);
        if (name != QStringLiteral("."))
            out.insert(name);
    }
    return listed(out);
}

// The files xorriso finds in the image.
std::string xorrisoFiles(const QString &aIso)
{
    const TRun r = runUtf8(QStringLiteral("xorriso"),
                           {QStringLiteral("-indev"), aIso, QStringLiteral("-find"), QStringLiteral("/"),
                            QStringLiteral("-type"), QStringLiteral("f")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    QSet<QString> out;
    for (QString line : QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // Quotes around a path are removed, and mid(1) drops the leading '/'. Only regular files
        // are found, so the result compares with the plain list of expected files.
        if (line.startsWith(u'\'') && line.endsWith(u'\''))
            line = line.mid(1, line.size() - 2);
        out.insert(line.mid(1));
    }
    return listed(out);
}

QMap<QString, QByteArray> extracted(const QString &aIso, const QString &aInto)
{
    QDir().mkpath(aInto);
    // Unpacks the image into aInto and returns its files in the same form as treeOf, so the two
    // can be compared key by key.
    const TRun r =
        runUtf8(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), aIso, QStringLiteral("-C"), aInto});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    return treeOf(aInto);
}

QString failure(const std::function<void()> &aAction)
{
    // Returns an empty string when nothing is thrown; exceptions other than EPelmarError pass
    // through.
    try {
        aAction();
    } catch (const EPelmarError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(DiscImage, DeviceListOfTheArchive)
{
    TArchive a;
    QDir().mkpath(a.Root + QStringLiteral("/short"));
    // The extra folder "short" is not listed as a device, and an empty folder gives an empty list.
    EXPECT_EQ(ArchiveDeviceKeys(a.Root),
              (QStringList{QStringLiteral("-BC12345678"), QStringLiteral("XYZ00000042")}));
    QTemporaryDir empty;
    EXPECT_TRUE(ArchiveDeviceKeys(empty.path()).isEmpty());
    // A name the list does not hold never becomes a path.
    TDiscMaster master;
    // A parent path, an unlisted folder, a key one character short and an absolute path must each
    // be refused with the same message and stage nothing.
    for (const char *bad : {"../CDData", "short", "XYZ0000004", "/etc"})
        EXPECT_TRUE(failure([&] {
                        StageArchiveContent(master, a.Root, QString::fromLatin1(bad));
                    }).startsWith(QStringLiteral("Brak folderu urządzenia")));
    EXPECT_TRUE(master.StagedFiles().isEmpty());
}

// One device goes under "\KEY\" with everything below it; the readers see the Joliet names
// exactly and the same bytes.
TEST(DiscImage, OneDeviceReadBackByIndependentReaders)
{
    TArchive a;
    QTemporaryDir out;
    const QString iso = out.filePath(QStringLiteral("one.iso"));
    TDiscMaster master;
    StageArchiveContent(master, a.Root, QStringLiteral("-BC12345678"));
    master.RecordImageFile(iso, false);

    QStringList expected;
    for (const QString &f : treeOf(a.Root + QStringLiteral("/-BC12345678")).keys())
        expected << QStringLiteral("-BC12345678/") + f;
    ASSERT_TRUE(expected.contains(QStringLiteral("-BC12345678/0001/0001.txt")));
    ASSERT_TRUE(expected.contains(QStringLiteral("-BC12345678/idhist.txt")));
    // bsdtar lists folders as well as files, so it is compared with entriesOf; xorriso lists files
    // only.
    EXPECT_EQ(bsdtarEntries(iso), entriesOf(expected));
    EXPECT_EQ(xorrisoFiles(iso), listed(QSet<QString>(expected.cbegin(), expected.cend())));

    const auto back = extracted(iso, out.filePath(QStringLiteral("x")));
    EXPECT_EQ(back.keys(), expected);
    const auto original = treeOf(a.Root + QStringLiteral("/-BC12345678"));
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        EXPECT_EQ(back.value(QStringLiteral("-BC12345678/") + it.key()), it.value())
            << it.key().toStdString();
    // After success no hidden ".part" file may remain beside the image.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral(".one.iso.part"))));
}

// "Wszystkie": the whole electronic-copy folder at the disc root.
TEST(DiscImage, AllDevicesAtTheRoot)
{
    TArchive a;
    QTemporaryDir out;
    const QString iso = out.filePath(QStringLiteral("all.iso"));
    TDiscMaster master;
    StageArchiveContent(master, a.Root, AllDevicesEntry());
    master.RecordImageFile(iso, false);

    const auto original = treeOf(a.Root);
    QStringList expected;
    for (const QString &f : original.keys()) {
        // Names are cut at 31 characters, as the old service did.
        const qsizetype slash = f.lastIndexOf(u'/');
        // Only the last name component is cut to 31 characters. The summary name becomes
        // "Zestawienie łączne sprzedaży za", exactly 31 characters, while folder names stay whole.
        expected << f.left(slash + 1) + f.mid(slash + 1).left(31);
    }
    const QString cut = QStringLiteral("XYZ00000042/Zestawienie łączne sprzedaży za");
    ASSERT_TRUE(expected.contains(cut));
    ASSERT_TRUE(expected.contains(QStringLiteral("manifest.txt")));
    ASSERT_TRUE(expected.contains(QStringLiteral("XYZ00000042/0200/0201.txt")));
    EXPECT_EQ(bsdtarEntries(iso), entriesOf(expected));
    EXPECT_EQ(xorrisoFiles(iso), listed(QSet<QString>(expected.cbegin(), expected.cend())));

    const auto back = extracted(iso, out.filePath(QStringLiteral("x")));
    // Equal counts show that no two cut names fell onto the same path.
    ASSERT_EQ(back.size(), original.size());
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString name = it.key().left(slash + 1) + it.key().mid(slash + 1).left(31);
        EXPECT_EQ(back.value(name), it.value()) << name.toStdString();
    }
}

// The pseudo-drive of an image file runs the whole recording path: medium check, burn with
// progress, completion; a simulated run writes nothing.
TEST(DiscImage, PseudoDriveRecordsWithProgress)
{
    TArchive a;
    QTemporaryDir out;
    const QString iso = out.filePath(QStringLiteral("drive.iso"));
    auto recorder = TDiscRecorder::Open(QStringLiteral("stdio:") + iso);
    // The "stdio:" recorder is an image file and reports blank media.
    EXPECT_TRUE(recorder->IsImageFile());
    EXPECT_EQ(recorder->MediaFlags(), TDiscRecorderMediaFlags(mfBlank));
    TDiscMaster master;
    QList<QPair<int, int>> staged, blocks;
    QList<bool> completed;
    int preparing = 0;
    master.OnAddProgress = [&](int aDone, int aTotal) { staged.append({aDone, aTotal}); };
    master.OnBlockProgress = [&](int aDone, int aTotal) { blocks.append({aDone, aTotal}); };
    master.OnPreparingBurn = [&](int) { ++preparing; };
    master.OnBurnComplete = [&](bool aOk, quint32 aCode) {
        completed << aOk;
        EXPECT_EQ(aCode, 0u);
    };
    StageArchiveContent(master, a.Root, QStringLiteral("XYZ00000042"));
    ASSERT_FALSE(staged.isEmpty());
    // Staging progress must end with done equal to total, and total equal to the number of staged
    // files.
    EXPECT_EQ(staged.last().first, staged.last().second);
    EXPECT_EQ(staged.last().second, master.StagedFiles().size());

    master.SetActiveRecorder(recorder.get());
    // The simulated run fires OnPreparingBurn but must leave the image empty. Progress and
    // completion are cleared so that the checks below see only the real run.
    master.RecordDisc(true, false);
    EXPECT_EQ(QFileInfo(iso).size(), 0) << "a simulated burn writes nothing";
    blocks.clear();
    completed.clear();
    master.RecordDisc(false, true);
    // Preparing fires once for each of the two runs. Completion fires once, successfully, with
    // code 0.
    EXPECT_EQ(preparing, 2);
    EXPECT_EQ(completed, QList<bool>{true});
    ASSERT_FALSE(blocks.isEmpty());
    for (int i = 1; i < blocks.size(); ++i)
        EXPECT_LE(blocks[i - 1].first, blocks[i].first);
    EXPECT_EQ(blocks.last().first, blocks.last().second);
    // Block progress never goes back and ends at its total, and total × 2048 bytes equals the
    // image size.
    EXPECT_EQ(qint64(blocks.last().second) * 2048, QFileInfo(iso).size());
    EXPECT_NE(bsdtarEntries(iso).find("XYZ00000042/0100/0199.txt"), std::string::npos);
}

// A failed run leaves no partial image and an older image file as it was.
TEST(DiscImage, FailedImageLeavesTheOldFile)
{
    TArchive a;
    QTemporaryDir out;
    const QString iso = out.filePath(QStringLiteral("archiwum.iso"));
    writeFile(iso, "older image");
    const QString gone = a.Root + QStringLiteral("/XYZ00000042/range.txt");
    TDiscMaster master;
    StageArchiveContent(master, a.Root, QStringLiteral("XYZ00000042"));
    ASSERT_TRUE(QFile::remove(gone));
    // The file is removed after staging, so recording must fail with the expected message naming
    // the missing file.
    EXPECT_EQ(failure([&] { master.RecordImageFile(iso, false); }), QStringLiteral("Brak pliku ") + gone);
    // The archive changed into a link between staging and recording.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), gone));
    EXPECT_TRUE(
        failure([&] { master.RecordImageFile(iso, false); }).startsWith(QStringLiteral("Dowiązanie")));
    // Neither failure may touch the older image or leave another file beside it, and the active
    // recorder must be cleared afterwards.
    EXPECT_EQ(readFile(iso), QByteArray("older image"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("archiwum.iso")});
    EXPECT_EQ(master.ActiveRecorder(), nullptr);
}

TEST(DiscImage, CommandLineBurn)
{
    TArchive a;
    QTemporaryDir out;
    const QString root = a.Dir.path();
    const QString iso = out.filePath(QStringLiteral("cli.iso"));
    struct TCase {
        QStringList Args;
        int Exit;
        const char *Message;
    };
    // Argument mistakes end with exit code 2, and failures while staging or opening a drive end
    // with 1. ".." with a target is refused the same way as in DeviceListOfTheArchive. No case may
    // create the image.
    const TCase cases[] = {
        {{QStringLiteral("--iso"), iso}, 2, "Podaj numer unikatowy urządzenia albo --all"},
        {{QStringLiteral("--all"), QStringLiteral("XYZ00000042"), QStringLiteral("--iso"), iso}, 2, "--all"},
        {{QStringLiteral("--all")}, 2, "Podaj --iso PLIK albo --drive NAPĘD"},
        {{QStringLiteral("..")}, 2, "--iso"},
        {{QStringLiteral(".."), QStringLiteral("--iso"), iso}, 1, "Brak folderu urządzenia .."},
        {{QStringLiteral("XYZ00000042"), QStringLiteral("--drive"), QStringLiteral("/dev/pelmar-none")},
         1,
         "The device is not present or has been removed."},
    };
    for (const TCase &c : cases) {
        const TRun r = cli(QStringList{QStringLiteral("--data-root"), root, QStringLiteral("burn")} + c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Args.join(u' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QString::fromUtf8(c.Message))) << r.Err.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(iso));

    // The device name starting with '-' is passed as a plain argument and must burn. Progress goes
    // to stderr up to 100%, and the summary goes to stdout.
    TRun r = cli({QStringLiteral("--data-root"), root, QStringLiteral("burn"), QStringLiteral("-BC12345678"),
                  QStringLiteral("--iso"), iso});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_TRUE(r.Out.startsWith("Koniec: 10 plików")) << r.Out.constData();
    EXPECT_TRUE(r.Err.contains("Nagrywanie... 100%"));
    EXPECT_NE(bsdtarEntries(iso).find("-BC12345678/0001/0008.txt"), std::string::npos);

    const QString drive = out.filePath(QStringLiteral("drive.iso"));
    // --all with a "stdio:" drive takes the pseudo-drive path, and the root manifest.txt must be
    // in the image.
    r = cli({QStringLiteral("--data-root"), root, QStringLiteral("burn"), QStringLiteral("--all"),
             QStringLiteral("--drive"), QStringLiteral("stdio:") + drive});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_NE(bsdtarEntries(drive).find("manifest.txt"), std::string::npos);
}
