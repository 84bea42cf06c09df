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

// The committed sample device folder; its first report is the base that every hostile file is
// derived from.
const QString kSampleDevice = dataPath(QStringLiteral("sample/ABC12345678"));
const QString kSampleFile = kSampleDevice + QStringLiteral("/0001/0001.txt");

// Every numeric header value replaced by a negative or a huge number, alternately.
QByteArray withHostileNumbers(const QByteArray &aFile)
{
    QByteArrayList lines = aFile.split('\n');
    // Captures everything up to the colon and its spaces, then a value made only of digits. Lines
    // with any other text after the number are left as they are.
    static const QRegularExpression number(QStringLiteral("^(.*:\\s*)(\\d+)\\s*$"));
    for (int i = 1; i < 34 && i < lines.size(); ++i) {
        QByteArray l = lines[i];
        // Drops a trailing CR so that the regex anchor sees the digits; the replacement adds the
        // CR back, keeping CRLF line ends.
        l.chop(l.endsWith('\r') ? 1 : 0);
        // Latin-1 maps each byte to one character, so the captured prefix converts back to the
        // same bytes.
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
    // 300 bytes cut the file inside its header; half the size cuts it inside the printout data.
    files[QStringLiteral("truncated-header.txt")] = sample.left(300);
    files[QStringLiteral("truncated-data.txt")] = sample.left(sample.size() / 2);
    QByteArray garbage(65536, Qt::Uninitialized);
    // A fixed seed gives the same 64 KiB of garbage on every run, so the expected answers stay
    // stable.
    QRandomGenerator rng(99);
    for (char &c : garbage)
        c = static_cast<char>(rng.bounded(256));
    files[QStringLiteral("garbage.txt")] = garbage;
    // A single 10 MiB line with no newline until the end tests readers that buffer whole lines.
    files[QStringLiteral("long-line.txt")] = QByteArray(10 * 1024 * 1024, 'A') + "\r\n";
    files[QStringLiteral("markers.txt")] = QByteArray("\xA7\xAC\x87\xA8\xA6\x94\xA1\xB6").repeated(8000);
    // The same text in UTF-8 instead of Windows-1250.
    files[QStringLiteral("utf8.txt")] = cp1250ToUnicode(sample).toUtf8();
    files[QStringLiteral("numbers.txt")] = withHostileNumbers(sample);
    QByteArray key = sample;
    // The device's number, written both with and without its space, becomes path-like text, so any
    // command that builds a path from the file's own key is exercised.
    key.replace("ABC 12345678", "..\\..\\x    ").replace("ABC12345678", "../x/../../");
    files[QStringLiteral("hostile-key.txt")] = key;
    QByteArray slash = sample;
    slash.replace("ABC 12345678", "a/b         ").replace("ABC12345678", "a/b/c/d/e/f");
    files[QStringLiteral("slash-key.txt")] = slash;
    files[QStringLiteral("empty.txt")] = {};
    return files;
}

// Lists every entry under aTop, hidden ones included, as paths relative to aTop. It skips paths
// that begin with aExcluded and sorts the result, so two snapshots compare equal whatever order
// the iterator gave.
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
        // One card folder per hostile file, named after that file, each holding it as report 0001
        // of device ABC12345678.
        const QString card = top.filePath(QStringLiteral("cards/%1").arg(it.key()));
        writeFile(card + QStringLiteral("/ABC12345678/0001/0001.txt"), it.value());
        cards << card;
    }
    // Card folders whose device folder names a path (backslashes are ordinary characters here).
    QStringList namedCards;
    for (const QString &name :
         {QStringLiteral("..\\..\\x"), QStringLiteral("ABC1234..\\x"), QStringLiteral("...")}) {
        // Numbered folder names, because the device folder names themselves hold backslashes and
        // dots.
        const QString card = top.filePath(QStringLiteral("named/%1").arg(namedCards.size()));
        writeFile(card + u'/' + name + QStringLiteral("/0001/0001.txt"),
                  files.value(QStringLiteral("hostile-key.txt")));
        namedCards << card;
    }
    // Snapshot taken before any command runs; the data root is left out because commands may write
    // there.
    const QStringList before = treeOutside(top.path(), root);

    // Raw platform or library text in a message means an exception or runtime error reached the
    // user untranslated.
    static const QRegularExpression englishPlatformText(
        QStringLiteral("not a valid|out of bounds|std::|basic_string|Access violation"));
    // What each command must answer for each file: the exit code and a text its message holds
    // (empty: no failure). "wrong file format" is the system's own text of the header reader.
    const QStringList commands{QStringLiteral("header"),   QStringLiteral("parse"),  QStringLiteral("show"),
                               QStringLiteral("receipts"), QStringLiteral("serial"), QStringLiteral("hash"),
                               QStringLiteral("open"),     QStringLiteral("ecb"),    QStringLiteral("idfile"),
                               QStringLiteral("fmr")};
    // The exit code a run must give, and a text its stderr must contain; the text is ignored when
    // Exit is 0.
    struct TExpect {
        int Exit;
        const char *Message;
    };
    const TExpect wrongFormat{1, "wrong file format"}, badFormat{1, "Błędny format pliku"}, ok{0, ""},
        noData{1, "Brak danych"}, noSerial{1, "Brak numeru unikatowego w pliku"},
        noCode{1, "Brak kodu kontrolnego w pliku"}, notEcb{1, "Błędny format pliku ECB"},
        notFmr{1, "Błędny format pliku"}, endOfFile{1, "Nieoczekiwany koniec pliku"},
        hugeNumber{1, "nie jest poprawną liczbą całkowitą"}, notNumber{1, "nie jest poprawną liczbą"};
    // Each row lists its answers in the order of commands, so entry c belongs to commands[c].
    const QMap<QString, QList<TExpect>> expected{
        //                                   header       parse      show receipts serial    hash    open
        //                                   ecb     idfile       fmr
        {QStringLiteral("empty.txt"),
         {endOfFile,
          badFormat,
          ok,
          noData,
          noSerial,
          noCode,
          {1, "Brak wydruków w pliku"},
          notEcb,
          endOfFile,
          notFmr}},
        {QStringLiteral("garbage.txt"),
         {wrongFormat, notNumber, ok, notNumber, ok, noCode, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("hostile-key.txt"), {ok, ok, ok, ok, ok, ok, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("long-line.txt"),
         {wrongFormat, badFormat, ok, noData, noSerial, noCode, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("markers.txt"),
         {wrongFormat, badFormat, ok, noData, noSerial, noCode, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("numbers.txt"), {hugeNumber, ok, ok, ok, ok, ok, ok, notEcb, hugeNumber, notFmr}},
        {QStringLiteral("slash-key.txt"), {ok, ok, ok, ok, ok, ok, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("truncated-data.txt"),
         {ok, badFormat, ok, ok, ok, ok, ok, notEcb, wrongFormat, notFmr}},
        {QStringLiteral("truncated-header.txt"),
         {wrongFormat, badFormat, ok, noData, noSerial, noCode, ok, notEcb, wrongFormat, notFmr}},
        // The same text in UTF-8: the code before "¬" holds a byte that is no hex digit.
        {QStringLiteral("utf8.txt"),
         {wrongFormat,
          {1, "Numer wiersza poza zakresem"},
          ok,
          {1, "Zły format czasu"},
          noSerial,
          noCode,
          ok,
          notEcb,
          wrongFormat,
          notFmr}},
    };
    // A card root holding each file as the first report of its device folder: "card" of the
    // root names the device folder inside; "open" and "report" of the device folder.
    const QMap<QString, TExpect> deviceFolder{
        {QStringLiteral("empty.txt"), endOfFile},
        {QStringLiteral("garbage.txt"), wrongFormat},
        {QStringLiteral("hostile-key.txt"), ok},
        {QStringLiteral("long-line.txt"), wrongFormat},
        {QStringLiteral("markers.txt"), wrongFormat},
        {QStringLiteral("numbers.txt"), hugeNumber},
        {QStringLiteral("slash-key.txt"), ok},
        {QStringLiteral("truncated-data.txt"), badFormat},
        {QStringLiteral("truncated-header.txt"), wrongFormat},
        {QStringLiteral("utf8.txt"), wrongFormat},
    };
    // QMap keys come sorted, so equal key lists prove that both tables cover exactly the generated
    // files.
    ASSERT_EQ(expected.keys(), files.keys());
    ASSERT_EQ(deviceFolder.keys(), files.keys());
    auto check = [&](const QStringList &aArgs, const TExpect &aExpect) {
        SCOPED_TRACE(aArgs.join(u' ').toStdString());
        // Every run gets --data-root pointing inside top, so any file a command writes lands in
        // the excluded root.
        const TRun r = cli(QStringList{QStringLiteral("--data-root"), root} + aArgs);
        // An ASSERT inside the lambda returns from the lambda only; the loops go on with the next
        // case.
        ASSERT_EQ(r.ExitCode, aExpect.Exit) << r.Err.toStdString();
        const QString err = QString::fromUtf8(r.Err);
        if (aExpect.Exit != 0) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(aExpect.Message))) << err.toStdString();
        }
        // Checked on success too, since a command may still print a warning.
        EXPECT_FALSE(err.contains(englishPlatformText)) << r.Err.toStdString();
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        for (qsizetype c = 0; c < commands.size(); ++c)
            check({commands[c], inputs + u'/' + it.key()}, expected[it.key()][c]);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QString &card = cards[i];
        // cards was filled in the files' sorted key order, so keys()[i] names the file inside
        // cards[i].
        const TExpect &e = deviceFolder[files.keys()[i]];
        // The card root holds a device folder rather than being one, so card fails and names the
        // folder found in it.
        check({QStringLiteral("card"), card}, {1, "Katalogi urządzeń w nim: ABC12345678"});
        check({QStringLiteral("open"), card + QStringLiteral("/ABC12345678")}, e);
        check({QStringLiteral("report"), card + QStringLiteral("/ABC12345678")}, e);
    }
    for (const QString &card : namedCards)
        check({QStringLiteral("card"), card}, {1, "nie jest katalogiem urządzenia"});
    // Any new, missing or renamed entry outside the data root fails the test.
    EXPECT_EQ(treeOutside(top.path(), root), before) << "something was written outside the data root";
}
