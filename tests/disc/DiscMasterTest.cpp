/*
 * Tests the disc-burning layer: the exception that turns status codes into texts, the recorder's
 * media flags and recorder list, and the disc master that stages files for a Joliet image before
 * recording. Staging errors come out as EDiscBurnerException. Two helpers turn a check or a
 * staging action into either the message text or a marker string, so each expectation compares one
 * string. The staging tests build real files in a temporary folder and then inspect StagedFiles().
 * Its keys are slash-separated disc paths and its values are the source files, and the tests read
 * them to see what a call left behind.
 */
#include "disc/DiscBurnerException.h"
#include "disc/DiscMaster.h"
#include "disc/DiscRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace pelmar;
using pelmar::test::writeFile;

namespace
{

// Returns the message of the exception Check raises for aCode, or the marker "<passed>" when Check
// returns normally. Only EDiscBurnerException is caught, so any other exception propagates and
// fails the test.
QString checkMessage(quint32 aCode)
{
    try {
        EDiscBurnerException::Check(aCode);
    } catch (const EDiscBurnerException &e) {
        return e.message();
    }
    return QStringLiteral("<passed>");
}

// Runs aAction and returns the text of the EDiscBurnerException it throws, or "<staged>" when it
// finishes without one. The distinct marker tells a silent success apart from every expected
// message.
QString stageMessage(const std::function<void()> &aAction)
{
    try {
        aAction();
    } catch (const EDiscBurnerException &e) {
        return e.message();
    }
    return QStringLiteral("<staged>");
}

} // namespace

// Every code of the mastering service with its text, character for character (two of them have
// two spaces before "IDiscMaster::").
TEST(DiscBurnerException, EveryCodeRaisesItsText)
{
    // One status code paired with the exact text it must produce.
    struct TCase {
        quint32 Code;
        const char *Text;
    };
    const TCase cases[] = {
        {0x00040201, "The output buffer is too small."},
        {0x8004020B, "A call to IDiscMaster::Open has not been made."},
        {0x8004020C, "A recorder object has not been initialized."},
        {0x8004020D, "The user canceled the operation."},
        {0x8004020E, "A generic error occurred."},
        {0x8004020F, "There is no disc in the device."},
        {0x80040210, "The media is not a type that can be used."},
        {0x80040211, "The recorder does not support any properties."},
        {0x80040212, "The device cannot be used or is already in use."},
        {0x80040213, "The device is not present or has been removed."},
        {0x80040214, "The recorder does not support an operation."},
        {0x80040215, "The drive interface could not be initialized for writing."},
        {0x80040216, "The drive interface could not be initialized for closing."},
        {0x80040217,
         "An error occurred while enabling/disabling file system access or during auto-insertion detection."},
        {0x80040218, "An error occurred while writing the image file."},
        {0x80040219, "An error occurred while trying to read disc data from the device."},
        {0x8004021A, "An audio track is not open for writing."},
        {0x8004021B, "An open audio track is already being staged."},
        {0x8004021C, "The disc cannot hold any more data."},
        {0x8004021D, "The application tried to add a badly named element to a disc."},
        {0x8004021E, "The staged image is not suitable for a burn. It has been corrupted or cleared and has "
                     "no usable content."},
        {0x8004021F,
         "An active format master has not been selected using  IDiscMaster::SetActiveDiscMasterFormat."},
        {0x80040220,
         "An active disc recorder has not been selected using  IDiscMaster::SetActiveDiscRecorder."},
        {0x80040221,
         "A call to IJolietDiscMaster has been made when  IRedbookDiscMaster is the active format, or vice "
         "versa. To use a different format, change the format and clear the image file contents."},
        {0x80040222,
         "A call to IDiscMaster::Open has already been made against this object by your application."},
        {0x80040223, "The IMAPI multi-session disc has been removed from the active recorder."},
        {0x80040224, "The file to add is already in the image file and the overwrite flag was not set."},
        {0x80040225, "Another application is already using the IMAPI stash file required to stage a disc "
                     "image. Try again later."},
        {0x80040226, "Another application is already using this device, so IMAPI cannot access the device."},
        {0x80040227, "Content streaming was lost; a buffer under-run may have occurred."},
        {0x80040228, "The stash is located on a compressed volume and cannot be read."},
        {0x80040229, "The stash is located on an encrypted volume and cannot be read."},
        {0x8004022A, "There is not enough free space to create the stash file on the specified volume."},
        {0x8004022B, "The selected stash location is on a removable media."},
        {0x8004022C, "The media cannot be written to."},
        {0x8004022D, "The track is not big enough."},
        {0x8004022E, "Attempt to create a bootable image on a non-blank disc."},
    };
    // The table must match DiscErrorTexts() in size, so a text added there without a case here
    // fails the count before the loop runs.
    ASSERT_EQ(std::size(cases), size_t(DiscErrorTexts().size()));
    for (const TCase &c : cases) {
        // Labels each failure with the code in hexadecimal; for example, 0x8004020F shows as
        // 8004020f.
        SCOPED_TRACE(QString::number(c.Code, 16).toStdString());
        // The expected texts are read as Latin-1, which is enough because every one of them is
        // plain ASCII.
        EXPECT_EQ(checkMessage(c.Code), QString::fromLatin1(c.Text));
    }
    // Other success codes pass; other failures raise the system's text with the code.
    EXPECT_EQ(checkMessage(0), QStringLiteral("<passed>"));
    // Codes with the top bit clear, such as 1 and 0x00040202 (which has no entry in the table),
    // return without raising.
    EXPECT_EQ(checkMessage(1), QStringLiteral("<passed>"));
    EXPECT_EQ(checkMessage(0x00040202), QStringLiteral("<passed>"));
    // A failure code that has no text gives a Polish generic text followed by the code, as eight
    // upper-case hexadecimal digits in parentheses.
    EXPECT_EQ(checkMessage(0x80004005), QStringLiteral("Błąd systemu (0x80004005)"));
}

TEST(DiscRecorder, MediaFlagsInTheirOrder)
{
    // A medium state built from four booleans, paired with the flags MediaFlagsOf must derive from
    // it.
    struct TCase {
        TDiscMediumState State;
        TDiscRecorderMediaFlags Flags;
    };
    // The cases show the precedence. A false first field gives mfNoMedia. A true second field
    // gives only mfBlank in both cases tried. Otherwise a true third field gives mfRW, and failing
    // that a true fourth field gives mfWriteable. With none of these set the result is empty.
    const TCase cases[] = {
        {{false, false, false, false}, mfNoMedia},
        {{true, true, true, true}, mfBlank}, // a blank rewritable disc: only "blank"
        {{true, true, false, true}, mfBlank},
        {{true, false, true, true}, mfRW},
        {{true, false, true, false}, mfRW},
        {{true, false, false, true}, mfWriteable},
        {{true, false, false, false}, {}}, // a closed disc
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TDiscRecorder::MediaFlagsOf(c.State), c.Flags);
}

TEST(DiscRecorder, ListFindsByAddressAndOwns)
{
    // The list takes ownership of each recorder passed in by unique_ptr; Extract hands one back
    // and drops it from the list.
    TDiscRecorderList list;
    list.Add(std::make_unique<TDiscRecorder>(QStringLiteral("/dev/sr0"), QStringLiteral("HL-DT-ST"),
                                             QStringLiteral("DVDRAM GH24NSD1"), QStringLiteral("LG00"),
                                             rtCDRW));
    list.Add(std::make_unique<TDiscRecorder>(QStringLiteral("/dev/sr1"), QStringLiteral("ASUS"),
                                             QStringLiteral("DRW-24D5MT"), QStringLiteral("1.00"), rtCDR));
    // Both lookups match on the device path: IndexByGUID finds /dev/sr0 just as IndexByPath would,
    // and an unknown path gives -1.
    EXPECT_EQ(list.IndexByPath(QStringLiteral("/dev/sr1")), 1);
    EXPECT_EQ(list.IndexByGUID(QStringLiteral("/dev/sr0")), 0);
    EXPECT_EQ(list.IndexByPath(QStringLiteral("/dev/sr2")), -1);
    // ToStrings pairs each recorder's display text (vendor and product joined by one space) with
    // the same entry Items returns, in list order.
    const auto strings = list.ToStrings();
    ASSERT_EQ(strings.size(), 2);
    EXPECT_EQ(strings[0].first, QStringLiteral("HL-DT-ST DVDRAM GH24NSD1"));
    EXPECT_EQ(strings[1].second, list.Items(1));
    // Extract takes the first recorder out by pointer and returns it owned, leaving one recorder
    // in the list.
    auto taken = list.Extract(list.First());
    EXPECT_EQ(taken->Path(), QStringLiteral("/dev/sr0"));
    EXPECT_EQ(list.Count(), 1);
}

TEST(DiscMaster, WithoutJolietEveryAddRaises)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    // A master built from an empty format set has no Joliet format. Every staging call must
    // therefore throw the same text and leave nothing staged.
    TDiscMaster master{TDiscMasterFormats()};
    const QString expected = QStringLiteral("No Joliet support!");
    EXPECT_EQ(stageMessage([&] {
                  master.JolietAddFolder(dir.path(), QStringLiteral("\\"), QStringLiteral("*"), true, true);
              }),
              expected);
    EXPECT_EQ(stageMessage([&] {
                  master.JolietAddFile(dir.filePath(QStringLiteral("a.txt")), QStringLiteral("\\"), true);
              }),
              expected);
    EXPECT_EQ(
        stageMessage([&] {
            master.JolietAddFiles({{QStringLiteral("\\a.txt"), dir.filePath(QStringLiteral("a.txt"))}}, true);
        }),
        expected);
    // RecordDisc checks the format before the recorder, so it fails with the Joliet text even
    // though no recorder is set.
    EXPECT_EQ(stageMessage([&] { master.RecordDisc(false, false); }), expected);
    EXPECT_TRUE(master.StagedFiles().isEmpty());
}

TEST(DiscMaster, LongNamesAreCutAndFoldersMadeOnce)
{
    QTemporaryDir dir;
    // The name is longer than 31 characters, so the default cut keeps its first 31;
    // longName.left(31) in the expectation is that cut form.
    const QString longName = QStringLiteral("Raport okresowy za marzec 2014 r. zbiorczy.txt");
    writeFile(dir.filePath(longName), "long");
    writeFile(dir.filePath(QStringLiteral("b.txt")), "b");
    writeFile(dir.filePath(QStringLiteral("c.txt")), "c");
    TDiscMaster master;
    // Disc paths use backslashes. The leading one is dropped, and this first file creates the
    // folders A and B.
    master.JolietAddFiles({{QStringLiteral("\\A\\B\\") + longName, dir.filePath(longName)}}, false);
    // "\\A" and "A\\B\\" name the same folders as the first call, with or without leading and
    // trailing separators. Each folder is therefore made once, and the keys show no duplicate.
    master.JolietAddFile(dir.filePath(QStringLiteral("b.txt")), QStringLiteral("\\A"), false);
    master.JolietAddFile(dir.filePath(QStringLiteral("c.txt")), QStringLiteral("A\\B\\"), false);
    // Keys come out sorted, which puts A/B/... before A/b.txt because upper-case B sorts before
    // lower-case b.
    const QStringList keys = master.StagedFiles().keys();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("A/B/") + longName.left(31), QStringLiteral("A/B/c.txt"),
                                 QStringLiteral("A/b.txt")}));
    // The three files of one to four bytes count as three data blocks, one each.
    EXPECT_EQ(master.JolietUsedDataBlocks(), 3u);

    TDiscMaster uncut;
    // Zero turns the cut off, so the full name becomes the key.
    uncut.SetAutoCutNamesAt(0);
    uncut.JolietAddFile(dir.filePath(longName), QStringLiteral("\\"), false);
    EXPECT_EQ(uncut.StagedFiles().firstKey(), longName);
}

// Two names that the cut makes equal would leave one file on the disc in place of two.
TEST(DiscMaster, NamesEqualAfterTheCutAreRefused)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("Zestawienie sprzedaży dziennej ");
    // The prefix is exactly 31 characters, so after the cut both names below reduce to this same
    // prefix and only their differing tails are lost.
    ASSERT_EQ(base.size(), 31);
    writeFile(dir.filePath(QStringLiteral("keep/0001.txt")), "kept");
    writeFile(dir.filePath(QStringLiteral("data/") + base + QStringLiteral("kasa 1.txt")), "one");
    writeFile(dir.filePath(QStringLiteral("data/") + base + QStringLiteral("kasa 2.txt")), "two");
    TDiscMaster master;
    // A folder is staged first, to show that a later refused folder does not undo what was already
    // staged.
    master.JolietAddFolder(dir.filePath(QStringLiteral("keep")), QStringLiteral("\\keep"),
                           QStringLiteral("*"), true, true);
    const QString msg = stageMessage([&] {
        master.JolietAddFolder(dir.filePath(QStringLiteral("data")), QStringLiteral("\\data"),
                               QStringLiteral("*"), true, true);
    });
    // The message names the clashing disc path (the cut prefix under \\data) and then both source
    // names.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Dwa pliki miałyby na płycie tę samą nazwę \\data\\") + base))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("kasa 1.txt")) && msg.contains(QStringLiteral("kasa 2.txt")));
    // Nothing of the refused folder is staged; what was staged before stays.
    EXPECT_EQ(master.StagedFiles().keys(), QStringList{QStringLiteral("keep/0001.txt")});

    // Names differing only in case are one name to a Windows reader.
    writeFile(dir.filePath(QStringLiteral("case/ID.TXT")), "upper");
    // ID.TXT and id.txt are two distinct files on this file system, yet the folder holding them is
    // refused.
    writeFile(dir.filePath(QStringLiteral("case/id.txt")), "lower");
    EXPECT_TRUE(stageMessage([&] {
                    master.JolietAddFolder(dir.filePath(QStringLiteral("case")), QStringLiteral("\\case"),
                                           QStringLiteral("*"), true, true);
                }).startsWith(QStringLiteral("Dwa pliki miałyby na płycie tę samą nazwę")));

    // A name the disc cannot hold.
    writeFile(dir.filePath(QStringLiteral("bad/a:b.txt")), "x");
    // A colon cannot be part of a disc name, so the folder is refused with the badly-named-element
    // text, possibly followed by more detail.
    EXPECT_TRUE(
        stageMessage([&] {
            master.JolietAddFolder(dir.filePath(QStringLiteral("bad")), QStringLiteral("\\bad"),
                                   QStringLiteral("*"), true, true);
        }).startsWith(QStringLiteral("The application tried to add a badly named element to a disc.")));
    // After three refused folders, only keep/0001.txt remains staged.
    EXPECT_EQ(master.StagedFiles().size(), 1);
}

TEST(DiscMaster, AddingAgainNeedsTheOverwriteFlag)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("one/0001.txt")), "one");
    writeFile(dir.filePath(QStringLiteral("two/0001.txt")), "two");
    TDiscMaster master;
    // Both sources map to the same target \\X\\0001.txt. The second add without the overwrite flag
    // must throw and keep the first source.
    master.JolietAddFile(dir.filePath(QStringLiteral("one/0001.txt")), QStringLiteral("\\X"), false);
    EXPECT_EQ(
        stageMessage([&] {
            master.JolietAddFile(dir.filePath(QStringLiteral("two/0001.txt")), QStringLiteral("\\X"), false);
        }),
        QStringLiteral("The file to add is already in the image file and the overwrite flag was not set."));
    // With the overwrite flag the mapping is replaced, so the key now points at the second source.
    master.JolietAddFile(dir.filePath(QStringLiteral("two/0001.txt")), QStringLiteral("\\X"), true);
    EXPECT_EQ(master.StagedFiles().value(QStringLiteral("X/0001.txt")),
              dir.filePath(QStringLiteral("two/0001.txt")));
    // A file where a folder is already staged.
    writeFile(dir.filePath(QStringLiteral("X")), "file named like the folder");
    // A file named X at the root would clash with the staged folder X, and even the overwrite flag
    // does not let a file replace a folder.
    EXPECT_TRUE(stageMessage([&] {
                    master.JolietAddFile(dir.filePath(QStringLiteral("X")), QStringLiteral("\\"), true);
                }).startsWith(QStringLiteral("Plik i folder miałyby na płycie tę samą nazwę")));
    // ClearFormatContent empties everything staged so far.
    master.ClearFormatContent();
    EXPECT_TRUE(master.StagedFiles().isEmpty());
}

// A link in the archive could put anything on the disc: it is refused, never followed.
TEST(DiscMaster, SymbolicLinksAreRefused)
{
    QTemporaryDir dir, outside;
    writeFile(outside.filePath(QStringLiteral("secret.txt")), "outside the archive");
    writeFile(dir.filePath(QStringLiteral("dev/0001/0001.txt")), "data");
    // Three kinds of link: to a file outside the archive, to a folder outside it, and a dangling
    // one. The dangling case shows the refusal does not depend on the target existing.
    struct TCase {
        const char *Link;
        QString Target;
    };
    const TCase cases[] = {
        {"dev/0001/0002.txt", outside.filePath(QStringLiteral("secret.txt"))},
        {"dev/0100", outside.path()},
        {"dev/0001/broken.txt", outside.filePath(QStringLiteral("none.txt"))},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Link);
        const QString link = dir.filePath(QString::fromLatin1(c.Link));
        // Each pass adds one link and removes it at the end, so every case sees exactly one link
        // in the tree.
        ASSERT_TRUE(QFile::link(c.Target, link));
        // A fresh master for each case, so nothing staged by an earlier case can mask the result.
        TDiscMaster master;
        const QString msg = stageMessage([&] {
            master.JolietAddFolder(dir.filePath(QStringLiteral("dev")), QStringLiteral("\\dev"),
                                   QStringLiteral("*"), true, true);
        });
        EXPECT_EQ(msg,
                  QStringLiteral("Dowiązanie symboliczne w archiwum nie zostanie nagrane na płytę: ") + link);
        // The refusal leaves nothing staged, not even the ordinary file 0001.txt in the same tree.
        EXPECT_TRUE(master.StagedFiles().isEmpty());
        // Reported through the content-error event when one is set.
        QString reported;
        // With a handler set, the same call returns normally and hands the exception to the
        // handler; its what() text matches the thrown message.
        master.OnJolietAddContentError = [&](const std::exception &e) {
            reported = QString::fromUtf8(e.what());
        };
        master.JolietAddFolder(dir.filePath(QStringLiteral("dev")), QStringLiteral("\\dev"),
                               QStringLiteral("*"), true, true);
        EXPECT_EQ(reported, msg);
        QFile::remove(link);
    }
    // The device folder itself as a link.
    const QString linkedDevice = dir.filePath(QStringLiteral("ABC12345678"));
    // Here the folder passed in is itself a link, and it is refused too, not only links met while
    // walking inside it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("dev")), linkedDevice));
    TDiscMaster master;
    EXPECT_TRUE(stageMessage([&] {
                    master.JolietAddFolder(linkedDevice, QStringLiteral("\\ABC12345678"), QStringLiteral("*"),
                                           true, true);
                }).startsWith(QStringLiteral("Dowiązanie symboliczne")));
}

TEST(DiscMaster, NoRecorderNoContentNoDevice)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    TDiscMaster master;
    // With no recorder selected, RecordDisc fails with the no-active-recorder text before it looks
    // at any content.
    EXPECT_EQ(stageMessage([&] { master.RecordDisc(false, true); }),
              QStringLiteral("An active disc recorder has not been selected using  "
                             "IDiscMaster::SetActiveDiscRecorder."));
    // The stdio: prefix opens a pseudo-recorder that writes an image file at the given path.
    auto recorder = TDiscRecorder::Open(QStringLiteral("stdio:") + dir.filePath(QStringLiteral("x.iso")));
    master.SetActiveRecorder(recorder.get());
    // A recorder is now set but nothing is staged, so the empty-image text follows.
    EXPECT_EQ(
        stageMessage([&] { master.RecordDisc(false, true); }),
        QStringLiteral("The staged image is not suitable for a burn. It has been corrupted or cleared and "
                       "has no usable content."));
    // Opening a device path that does not exist throws at Open time.
    EXPECT_EQ(stageMessage([&] { TDiscRecorder::Open(QStringLiteral("/dev/pelmar-no-such-recorder")); }),
              QStringLiteral("The device is not present or has been removed."));
    // Neither opening the stdio recorder nor the failed RecordDisc calls created the image file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.iso"))));
}
