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
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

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
int LeadingNumber(QStringView aFileName)
{
    if (aFileName.size() < 4)
        return -1;
    // The first four characters in Latin-1, '?' for those it does not have.
    char first[4];
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = aFileName[i].unicode();
        first[i] = c < 0x100 ? static_cast<char>(c) : '?';
    }
    int n = -1;
    if (!TryStrToInt(QByteArray::fromRawData(first, 4), n))
        return -1;
    return n;
}

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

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

namespace
{

// A folder's path as QDir keeps it: "." for none, one trailing '/' dropped.
QString folderPath(const QString &aFolder)
{
    if (aFolder.isEmpty())
        return QStringLiteral(".");
    if (aFolder.size() > 1 && aFolder.endsWith(u'/'))
        return aFolder.chopped(1);
    return aFolder;
}

// aName in aFolder, as QDir::filePath joins them, made in one piece.
QString joinedPath(const QString &aFolder, const char *aName)
{
    const size_t length = std::strlen(aName);
    const bool ascii =
        std::all_of(aName, aName + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const QString decoded =
        ascii ? QString() : QFile::decodeName(QByteArray::fromRawData(aName, static_cast<qsizetype>(length)));
    QString path;
    path.reserve(aFolder.size() + 1 + static_cast<qsizetype>(length));
    path += aFolder;
    if (!aFolder.endsWith(u'/'))
        path += u'/';
    if (ascii)
        path += QLatin1StringView(aName, static_cast<qsizetype>(length));
    else
        path += decoded;
    return path;
}

// A name a stored data file may have: four characters and ".txt" in any case. Only a name of
// four ASCII characters can give a report number, so a name of other bytes is not one.
bool isDataFileName(const char *aName)
{
    if (std::strlen(aName) != 8 || aName[0] == '.' || aName[4] != '.')
        return false;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };
    return lower(aName[5]) == 't' && lower(aName[6]) == 'x' && lower(aName[7]) == 't';
}

enum class TEntryKind { Other, File, Folder };

// What an entry is, a symbolic link taken for what it leads to (nothing when it leads nowhere).
TEntryKind entryKind(int aFolderFd, const struct dirent *aEntry)
{
    switch (aEntry->d_type) {
    case DT_REG:
        return TEntryKind::File;
    case DT_DIR:
        return TEntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return TEntryKind::Other;
    }
    struct stat st {
    };
    if (::fstatat(aFolderFd, aEntry->d_name, &st, 0) != 0)
        return TEntryKind::Other;
    return S_ISREG(st.st_mode)   ? TEntryKind::File
           : S_ISDIR(st.st_mode) ? TEntryKind::Folder
                                 : TEntryKind::Other;
}

// The data files of one folder (and, with aSubfolders, the visible folders in it) by their paths.
void listFolder(const QString &aFolder, std::vector<QString> &aFiles, std::vector<QString> *aSubfolders)
{
    DIR *dir = ::opendir(QFile::encodeName(aFolder).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const struct dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // hidden, "." and ".."
        const bool dataName = isDataFileName(e->d_name);
        if (!dataName && !aSubfolders)
            continue;
        const TEntryKind kind = entryKind(fd, e);
        if (kind == TEntryKind::File && dataName)
            aFiles.push_back(joinedPath(aFolder, e->d_name));
        else if (kind == TEntryKind::Folder && aSubfolders)
            aSubfolders->push_back(joinedPath(aFolder, e->d_name));
    }
    ::closedir(dir);
}

// Sorts paths as QString::compare(Qt::CaseInsensitive) orders them; paths equal but for case
// keep one order, their own. That comparison folds each character through Qt's tables at every
// step, and a device folder of years has thousands of files, sorted before the first is read:
// paths of ASCII alone (as the archive writes them) are sorted by their bytes with A-Z folded,
// which gives the same order.
template <typename TPaths> void sortPaths(TPaths &aPaths)
{
    const auto qtOrder = [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    };
    // The keys one after another in one buffer.
    std::string folded;
    std::vector<std::string_view> keys;
    keys.reserve(static_cast<size_t>(aPaths.size()));
    size_t total = 0;
    for (const QString &path : aPaths)
        total += static_cast<size_t>(path.size());
    folded.resize(total);
    char *at = folded.data();
    for (const QString &path : aPaths) {
        const char *start = at;
        for (const QChar ch : path) {
            const char16_t c = ch.unicode();
            if (c >= 0x80) {
                std::sort(aPaths.begin(), aPaths.end(), qtOrder);
                return;
            }
            *at++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        keys.emplace_back(start, static_cast<size_t>(at - start));
    }
    using TIndex = decltype(aPaths.size());
    std::vector<TIndex> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<TIndex>(i);
    std::sort(order.begin(), order.end(), [&](TIndex a, TIndex b) {
        const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        return c != 0 ? c < 0 : aPaths[a] < aPaths[b];
    });
    TPaths sorted;
    sorted.reserve(aPaths.size());
    for (const TIndex i : order)
        sorted.push_back(std::move(aPaths[i]));
    aPaths = std::move(sorted);
}

} // namespace

TStoredFiles ListStoredFiles(const QString &aFolder, int aFrom, int aTo, bool aDates)
{
    // Read straight from the directories: the listing of a device folder comes before any of
    // its files is read, and QDir's file information and name patterns cost several times more.
    std::vector<QString> files;
    std::vector<QString> subfolders;
    const QString top = folderPath(aFolder);
    listFolder(top, files, &subfolders);
    for (const QString &sub : subfolders)
        listFolder(sub, files, nullptr);
    sortPaths(files);

    TStoredFiles result;
    result.Rows.reserve(static_cast<qsizetype>(files.size()));
    for (QString &f : files) {
        const int n = LeadingNumber(QStringView(f).mid(f.lastIndexOf(u'/') + 1));
        result.Highest = std::max(result.Highest, n);
        if (n > 0 && n >= aFrom && n <= aTo) {
            // A file's time costs a status call of its own and a conversion to local time.
            TDateTime date = 0;
            struct stat st {
            };
            if (aDates && ::stat(QFile::encodeName(f).constData(), &st) == 0) {
                const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                date = FromQDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime());
            }
            result.Rows.append(TStoredFile{n, date, std::move(f)});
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
    sortPaths(out);
    return out;
}

bool IsFiscalMemoryFolder(const QString &aFolder)
{
    return !FindDataFiles(aFolder, QStringLiteral(".fmr")).isEmpty();
}

} // namespace pelmar
