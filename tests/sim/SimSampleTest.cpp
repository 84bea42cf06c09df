/*
 * Regenerates the committed sample data and compares it with what is stored under the test data
 * folder. Two archive option sets are written to temporary folders and compared file by file, with
 * the same relative paths and the same bytes. Then a dump and an ecb file are written from a third
 * option set and compared with the stored files, along with their manifest.
 */
#include "SimArchive.h"
#include "SimTestUtil.h"
#include "TestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using namespace pelmar::sim::test;

// The committed samples are exactly what the generator makes with the options their README
// names: a change of the generator that would leave them stale fails here.
TEST(SimSample, CommittedSamplesMatchTheGenerator)
{
    TSimOptions plain;
    plain.Reports = 4;
    plain.ReceiptsPerDay = 8;
    plain.Invoices = true;
    plain.Cards = 2;
    plain.Seed = 3;
    TSimOptions prefixed;
    prefixed.Reports = 4;
    prefixed.FirstReport = 120;
    prefixed.ReceiptsPerDay = 6;
    prefixed.ECopyVersion = "1.00.400";
    prefixed.LineLen = 48;
    prefixed.Pharmacy = true;
    prefixed.CardLayout = true;
    prefixed.Seed = 5;
    // Each name is both the committed data folder and the trace label.
    const std::pair<const char *, TSimOptions> archives[] = {{"sample", plain}, {"sample-400", prefixed}};
    for (const auto &[name, options] : archives) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        writeArchive(options, dir.path());
        auto committed = treeOf(pelmar::test::dataPath(QString::fromLatin1(name)));
        // These two files sit in the committed folder but are not generator output, so they are
        // taken out before comparing.
        committed.remove(QStringLiteral("README.md"));
        committed.remove(QStringLiteral(".gitattributes"));
        const auto made = treeOf(dir.path());
        // Comparing the key lists first reports missing or extra files. The loop then reports each
        // file whose bytes differ by its relative path.
        EXPECT_EQ(committed.keys(), made.keys());
        for (auto it = made.begin(); it != made.end(); ++it)
            EXPECT_TRUE(committed.value(it.key()) == it.value()) << it.key().toStdString();
    }

    TSimOptions files;
    files.Reports = 2;
    files.ReceiptsPerDay = 5;
    files.Seed = 9;
    QTemporaryDir dir;
    writeDump(files, dir.filePath(QStringLiteral("printouts.dmp")));
    writeEcb(files, dir.filePath(QStringLiteral("printouts.ecb")));
    // The test expects the manifest to be present beside the two files after these two writes.
    for (const char *f : {"printouts.dmp", "printouts.ecb", "printouts.manifest.txt"})
        EXPECT_TRUE(readAll(dir.filePath(QString::fromLatin1(f))) ==
                    readAll(pelmar::test::dataPath(QStringLiteral("sample-files/") + QString::fromLatin1(f))))
            << f;
}
