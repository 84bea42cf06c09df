// A write that fails half-way (here: the file-size limit of the process, which makes write()
// fail with EFBIG exactly as a full disk does) must leave the previous file intact and no
// partial file behind.
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/config/Config.h"
#include "core/formats/FMRecord.h"
#include "core/formats/DeviceInfo.h"

#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace pelmar;

namespace
{

// Lowers the file-size limit for the lifetime of the object.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t aBytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = FOld;
        r.rlim_cur = aBytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

QStringList entries(const QString &aFolder)
{
    return QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct TWriter {
    const char *Name;
    const char *File;
    // Writes a large new content; returns false or raises when the write failed.
    std::function<bool(const QString &)> WriteLarge;
};

} // namespace

TEST(FailedWrite, PreviousFileIntactAndNoPartialFile)
{
    const QByteArray big(200000, 'x');
    const TWriter writers[] = {
        {"WriteFileAtomic", "0001.txt",
         [&](const QString &f) {
             WriteFileAtomic(f, big);
             return true;
         }},
        // The streaming writer of the CSV export: many small pieces, the last one short.
        {"TAtomicFileWriter", "export.csv",
         [&](const QString &f) {
             TAtomicFileWriter w(f);
             for (int i = 0; i < 2000; ++i)
                 w.Write(QByteArray(99, 'z') + "\r\n");
             w.Commit();
             return true;
         }},
        // A small file whose whole content sits in the writer's buffer until Commit().
        {"TAtomicFileWriter small", "small.csv",
         [&](const QString &f) {
             TAtomicFileWriter w(f);
             w.Write(QByteArray(5000, 's'));
             w.Commit();
             return true;
         }},
        {"SaveFMRecord", "0001.fmr",
         [&](const QString &f) {
             RFMRecord r;
             r.RecordType = fmrtNewDailyReport;
             for (auto &t : r.Total)
                 t = QByteArray(250, '9');
             for (auto *texts : {&r.Sale, &r.TotalInvoice, &r.InvoiceSale, &r.PTU, &r.TotalPTURate})
                 for (auto &t : *texts)
                     t = QByteArray(250, '8');
             r.Charge = QByteArray(250, '7');
             SaveFMRecord(f, r);
             return true;
         }},
        {"TDeviceInfo", "device.xml",
         [&](const QString &f) {
             TDeviceInfo info;
             info.NIP = big;
             return info.SaveToFile(f);
         }},
        {"TConfig", "config.xml",
         [&](const QString &f) {
             TConfig c;
             c.LogFolder = QString::fromLatin1(big);
             return c.SaveToFile(f);
         }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QString::fromLatin1(w.File));
        const QByteArray previous = "previous content\r\n";
        test::writeFile(file, previous);
        bool succeeded = true;
        {
            TFileSizeLimit limit(4096);
            try {
                succeeded = w.WriteLarge(file);
            } catch (const EPelmarError &e) {
                succeeded = false;
                EXPECT_FALSE(e.message().isEmpty());
            }
        }
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(test::readFile(file), previous);
        EXPECT_EQ(entries(dir.path()), QStringList{QString::fromLatin1(w.File)});
        // And the same writer succeeds once there is room.
        EXPECT_TRUE(w.WriteLarge(file));
        EXPECT_GT(test::readFile(file).size(), 4096);
        EXPECT_EQ(entries(dir.path()), QStringList{QString::fromLatin1(w.File)});
    }
}

TEST(FailedWrite, AtomicWriteMessageIsPolish)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    TFileSizeLimit limit(10);
    try {
        WriteFileAtomic(file, QByteArray(100, 'y'));
        FAIL() << "the write should fail";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd zapisu pliku"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));
}
