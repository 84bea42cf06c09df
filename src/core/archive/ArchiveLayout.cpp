#include "core/archive/ArchiveLayout.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace pelmar
{

namespace
{

constexpr int DeviceKeyLength = 11;

QByteArray flagText(bool aValue)
{
    return aValue ? QByteArray("-1") : QByteArray("0");
}

// The number the first four characters of a file name give, -1 when they give none.
int LeadingNumber(const QString &aFileName)
{
    int n = -1;
    if (aFileName.size() < 4 || !TryStrToInt(aFileName.left(4).toLatin1(), n))
        return -1;
    return n;
}

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

QString GetDataPath()
{
    const QString configured = Config().SaveDirectory;
    QString root;
    if (!configured.isEmpty()) {
        root = IncludeTrailingPathDelimiter(configured) + QStringLiteral("Karvent/");
    } else {
        const QString documents = SharedDocumentsFolder();
        if (!documents.isEmpty())
            root = IncludeTrailingPathDelimiter(documents) + QStringLiteral("Karvent/");
        else
            root = IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
    }
    Logger().Log(QStringLiteral("GetDataPath"), QStringLiteral("Config.SaveDirectory:") + configured);
    Logger().Log(QStringLiteral("GetDataPath"), QStringLiteral("Result:") + root);
    return root;
}

QString LogFolderFor(const QString &aConfigured)
{
    bool usable = !aConfigured.trimmed().isEmpty();
#ifndef Q_OS_WIN
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:|\\\\"));
    usable = usable && !windowsPath.match(aConfigured).hasMatch();
#endif
    return usable ? aConfigured : GetDataPath() + QStringLiteral("Log/");
}

bool IsValidDeviceKey(const QByteArray &aKey)
{
    return aKey.size() == DeviceKeyLength && std::all_of(aKey.begin(), aKey.end(), isKeyChar);
}

QByteArray DeviceKey(const QByteArray &aFiscalNo)
{
    QByteArray key = Trim(aFiscalNo);
    key.replace(" ", "");
    if (!IsValidDeviceKey(key))
        throw EArchiveError(
            QStringLiteral("Nieprawidłowy numer unikatowy urządzenia „%1”: oczekiwano 11 znaków "
                           "(liter, cyfr lub „-”). Nie utworzono folderu archiwum.")
                .arg(cp1250ToUnicode(aFiscalNo)));
    return key;
}

QByteArray DeviceFolderName(const QByteArray &aKey, bool aFiscal)
{
    QByteArray name = aKey;
    if (!aFiscal && !name.isEmpty())
        name[0] = '-';
    return name;
}

QString DeviceDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal, const QString &aExternalDir)
{
    const QString name = QString::fromLatin1(DeviceFolderName(DeviceKey(aFiscalNo), aFiscal));
    if (!aExternalDir.isEmpty())
        return IncludeTrailingPathDelimiter(aExternalDir) + name + u'/';
    return GetDataPath() + (aECopy ? QStringLiteral("CDData/") : QStringLiteral("FMData/")) + name + u'/';
}

QString CreateDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal, const QString &aExternalDir)
{
    const QByteArray id("CreateDataDir");
    Logger().Log(id, "aFiscalNo:" + aFiscalNo);
    Logger().Log(id, "aECopy:" + flagText(aECopy));
    Logger().Log(id, "aFiscal:" + flagText(aFiscal));
    QString dir = DeviceDataDir(aFiscalNo, aECopy, aFiscal, aExternalDir);
    Logger().Log(QString::fromLatin1(id), QStringLiteral("lTmp:") + dir);

    // Failures here stay silent: the writes that follow report their own.
    ForceDirectories(dir);
    // Hidden and special files are left alone, as is everything below the folder.
    const QDir d(dir);
    for (const QString &name : d.entryList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(d.filePath(name));
    return dir;
}

QString HundredsFolder(int aNumber)
{
    const int hundred = aNumber < 100 ? 1 : aNumber / 100 * 100;
    return QStringLiteral("%1").arg(hundred, 4, 10, QLatin1Char('0'));
}

QString ArchiveSubPath(const QString &aFileName)
{
    const int n = LeadingNumber(aFileName);
    if (n <= 0)
        return aFileName;
    return HundredsFolder(n) + u'/' + aFileName;
}

TDateTime GetFileDate(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QDateTime t = file.fileTime(QFileDevice::FileModificationTime).toLocalTime();
    return t.isValid() ? FromQDateTime(t) : 0;
}

TStoredFiles ListStoredFiles(const QString &aFolder, int aFrom, int aTo, bool aDates)
{
    const QStringList mask{QStringLiteral("????.txt")};
    // The listing's own file information carries the modification time: no file is opened
    // just for its date.
    struct TListed {
        QString File;
        QFileInfo Info;
    };
    std::vector<TListed> files;
    const QDir top(aFolder);
    for (const QFileInfo &info : top.entryInfoList(mask, QDir::Files))
        files.push_back({top.filePath(info.fileName()), info});
    for (const QString &sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir d(top.filePath(sub));
        for (const QFileInfo &info : d.entryInfoList(mask, QDir::Files))
            files.push_back({d.filePath(info.fileName()), info});
    }
    std::sort(files.begin(), files.end(), [](const TListed &a, const TListed &b) {
        return a.File.compare(b.File, Qt::CaseInsensitive) < 0;
    });

    TStoredFiles result;
    for (const TListed &f : files) {
        const int n = LeadingNumber(f.Info.fileName());
        result.Highest = std::max(result.Highest, n);
        if (n > 0 && n >= aFrom && n <= aTo) {
            // A file's time costs a status call of its own and a conversion to local time.
            const QDateTime t =
                aDates ? f.Info.fileTime(QFileDevice::FileModificationTime).toLocalTime() : QDateTime();
            result.Rows.append(TStoredFile{n, t.isValid() ? FromQDateTime(t) : 0, f.File});
        }
    }
    return result;
}

TStoredFiles LoadStoredFiles(int aFrom, int aTo, const QByteArray &aFiscalNo, bool aECopy, bool aFiscal,
                             const QString &aExternalDir)
{
    QByteArray key = aFiscalNo;
    key.replace(" ", "");
    return ListStoredFiles(CreateDataDir(key, aECopy, aFiscal, aExternalDir), aFrom, aTo);
}

bool SourceKeepsStoredFiles(TSourceTypes aSource)
{
    return aSource == SDCardTransmission || aSource == PrinterFiscalMemory || aSource == CashFiscalMemory ||
           aSource == CDCardCashTransmission;
}

TNewDataRange PrepareNewDataRange(TSourceTypes aSource, const QByteArray &aFiscalNo, bool aECopy,
                                  bool aFiscal, const QString &aExternalDir)
{
    TNewDataRange range;
    if (!SourceKeepsStoredFiles(aSource))
        return range;
    TStoredFiles stored;
    if (aECopy) {
        // An electronic-copy folder keeps its ID files until the import brings new ones: it is
        // listed without clearing (its data files lie in hundreds folders either way).
        const QString folder = DeviceDataDir(DeviceKey(aFiscalNo), aECopy, aFiscal, aExternalDir);
        ForceDirectories(folder);
        stored = ListStoredFiles(folder, FirstReportNumber, LastReportNumber);
    } else {
        stored =
            LoadStoredFiles(FirstReportNumber, LastReportNumber, aFiscalNo, aECopy, aFiscal, aExternalDir);
    }
    if (stored.Highest > 0) {
        range.FullRange = false;
        range.FromNo = stored.Highest + 1;
        range.ClearData = false;
    }
    range.StoredRows = std::move(stored.Rows);
    return range;
}

QStringList FindDataFiles(const QString &aFolder, const QString &aSuffix)
{
    QStringList out;
    const QStringList masks{QStringLiteral("????") + aSuffix};
    QDir root(aFolder);
    for (const QFileInfo &f : root.entryInfoList(masks, QDir::Files | QDir::Hidden))
        out << f.absoluteFilePath();
    for (const QFileInfo &d : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &f : QDir(d.absoluteFilePath()).entryInfoList(masks, QDir::Files | QDir::Hidden))
            out << f.absoluteFilePath();
    std::sort(out.begin(), out.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

bool IsFiscalMemoryFolder(const QString &aFolder)
{
    return !FindDataFiles(aFolder, QStringLiteral(".fmr")).isEmpty();
}

} // namespace pelmar
