// pelmar-cli audit: exit codes, the JSON rows against their documented shape, and the fiscal
// memory of a printer, a register and a taxi meter read from pelmar-sim against the archive.
#include "AuditTruth.h"
#include "SimServer.h"
#include "TestUtil.h"

#include "core/formats/FMRecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Fixture for the audit tests: each test gets its own temporary folder, and its "root" subfolder
// is the data root that every command line run by the test is given.
class AuditCli : public ::testing::Test
{
protected:
    // An invalid temporary folder stops the test before any path is built from it.
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Root() const { return FTemp.filePath(QStringLiteral("root")); }
    QString ECopy() const { return Root() + QStringLiteral("/Karvent/CDData/ABC12345678"); }
    // Every run gets a config path inside the temporary folder that the test never writes, plus
    // this test's data root. Runs therefore never read a shared configuration or data folder.
    test::TRun Cli(QStringList aArgs) const
    {
        aArgs << QStringLiteral("--config") << FTemp.filePath(QStringLiteral("none.xml"))
              << QStringLiteral("--data-root") << Root();
        return test::cli(aArgs);
    }
    // An archive in the data root's CDData (its manifest beside the device folder).
    void Archive(const QStringList &aOptions) const
    {
        // The fixed seed, report count and receipts per day make the archive the same on every
        // run. aOptions come last, so a test only adds cards, invoices, defects or a version.
        const auto r = test::sim(
            QStringList{QStringLiteral("archive"), Root() + QStringLiteral("/Karvent/CDData"),
                        QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--reports"),
                        QStringLiteral("12"), QStringLiteral("--receipts-per-day"), QStringLiteral("5")} +
            aOptions);
        // A failing ASSERT in a helper returns only from the helper. The calling test goes on, and
        // its later checks fail as well.
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }
    QString Manifest() const { return Root() + QStringLiteral("/Karvent/CDData/manifest.txt"); }
    // A parse error is reported but does not stop the test. The empty object returned then makes
    // later lookups give undefined values and empty arrays.
    QJsonObject Json(const test::TRun &aRun) const
    {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(aRun.Out, &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << aRun.Out.constData();
        return d.object();
    }
    QTemporaryDir FTemp;
};

// The JSON fields docs/audit.md documents: name -> type, from its tables.
QMap<QString, QString> DocumentedFields(const QString &aTableStart)
{
    const QString doc =
        QString::fromUtf8(test::readFile(test::dataPath(QStringLiteral("../../docs/audit.md"))));
    QMap<QString, QString> fields;
    const qsizetype from = doc.indexOf(aTableStart);
    EXPECT_GE(from, 0) << aTableStart.toStdString();
    // Matches a row whose first cell is a backticked lower-case name and whose second cell is
    // lower-case words. For example, "| `kind` | string |" yields kind -> string. It is static, so
    // it is compiled once.
    static const QRegularExpression row(QStringLiteral("^\\| `([a-z]+)` \\| ([a-z ]+) \\|"));
    // Lines before the first matching row (heading, header row, separator) are skipped. After a
    // row has matched, the first line not starting with '|' ends the table, so only the table that
    // begins at aTableStart is read.
    bool inTable = false;
    for (const QString &line : doc.mid(from).split(u'\n')) {
        const auto m = row.match(line);
        if (m.hasMatch()) {
            // A name documented twice keeps the type of its last row.
            fields.insert(m.captured(1), m.captured(2).trimmed());
            inTable = true;
        } else if (inTable && !line.startsWith(u'|')) {
            break;
        }
    }
    return fields;
}

bool HasType(const QJsonValue &aValue, const QString &aType)
{
    // JSON numbers arrive as doubles, so a value counts as an integer when it survives a round
    // trip through qint64. For example, 4.0 passes and 4.5 fails. Null is not a double, so it
    // fails here.
    const bool integer = aValue.isDouble() && aValue.toDouble() == double(qint64(aValue.toDouble()));
    if (aType == u"integer")
        return integer;
    if (aType == u"integer or null")
        return integer || aValue.isNull();
    if (aType == u"string")
        return aValue.isString();
    if (aType == u"string or null")
        return aValue.isString() || aValue.isNull();
    if (aType == u"array")
        return aValue.isArray();
    // A type word in the document with no branch above fails the test, so each new type word in
    // the tables needs its own check here.
    ADD_FAILURE() << "type not documented: " << aType.toStdString();
    return false;
}

void ExpectShape(const QJsonObject &aObject, const QMap<QString, QString> &aFields)
{
    // The two key lists are compared whole, so an extra or a missing field fails just as a wrong
    // type does.
    EXPECT_EQ(QStringList(aObject.keys()), QStringList(aFields.keys()));
    // A documented key absent from the object gives an undefined value, which matches none of the
    // types.
    for (auto it = aFields.cbegin(); it != aFields.cend(); ++it)
        EXPECT_TRUE(HasType(aObject.value(it.key()), it.value()))
            << it.key().toStdString() << " is not " << it.value().toStdString();
}

TEST_F(AuditCli, JsonRowsHaveTheDocumentedShape)
{
    // Three cards, invoices and every defect kind, so that findings of each kind turn up.
    Archive({QStringLiteral("--cards"), QStringLiteral("3"), QStringLiteral("--invoices"),
             QStringLiteral("--defects"), QStringLiteral("all")});
    const auto r = Cli({QStringLiteral("audit"), ECopy(), QStringLiteral("--json")});
    // Findings were seeded, so exit code 1 is expected rather than 0.
    EXPECT_EQ(r.ExitCode, 1) << r.Err.constData();
    const QJsonObject top = Json(r);
    ExpectShape(top, DocumentedFields(QStringLiteral("| `devices` |")));
    // The row table is located by its own first row, so the top-level table and the row table are
    // read separately.
    const QMap<QString, QString> row = DocumentedFields(QStringLiteral("| `device` |"));
    // Pins the documented row at nine fields, so the document and this test cannot drift apart
    // quietly.
    ASSERT_EQ(row.size(), 9);
    const QJsonArray findings = top.value(QStringLiteral("findings")).toArray();
    ASSERT_FALSE(findings.isEmpty());
    static const QStringList kinds = {QStringLiteral("missing"),  QStringLiteral("duplicate"),
                                      QStringLiteral("gap"),      QStringLiteral("overlap"),
                                      QStringLiteral("mismatch"), QStringLiteral("unreadable"),
                                      QStringLiteral("stray")};
    // Collects the kinds that actually occur, to check that the defects cover all seven names in
    // the list.
    QSet<QString> seen;
    for (const QJsonValue &f : findings) {
        ExpectShape(f.toObject(), row);
        seen.insert(f.toObject().value(QStringLiteral("kind")).toString());
        EXPECT_TRUE(kinds.contains(f.toObject().value(QStringLiteral("kind")).toString()));
    }
    // Every kind but the fiscal memory's own is seeded by "all".
    EXPECT_EQ(seen.size(), 7);
    // Only the one device folder given on the command line is audited.
    EXPECT_EQ(top.value(QStringLiteral("devices")).toInt(), 1);
}

TEST_F(AuditCli, ExitCodes)
{
    Archive({});
    // --all audits every device under the data root instead of one path.
    const auto clean = Cli({QStringLiteral("audit"), QStringLiteral("--all")});
    // The simulator's manifest lies in CDData: the one thing the archive does not explain.
    EXPECT_EQ(clean.ExitCode, 1) << clean.Err.constData();
    // Semicolon-separated text: the header plus one finding. SkipEmptyParts drops the empty piece
    // after the final newline.
    const QStringList lines = QString::fromUtf8(clean.Out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << clean.Out.constData();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"Urządzenie\";\"Rodzaj\";")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("manifest.txt")));
    // With the manifest gone, nothing unexplained is left: exit code 0 and only the header line,
    // i.e. one newline.
    QFile::remove(Manifest());
    const auto none = Cli({QStringLiteral("audit"), QStringLiteral("--all")});
    EXPECT_EQ(none.ExitCode, 0) << none.Out.constData() << none.Err.constData();
    EXPECT_EQ(QString::fromUtf8(none.Out).count(u'\n'), 1);
    // Selects the device by its unique number instead of a folder path, and gets the same empty
    // result as JSON.
    const auto byKey =
        Cli({QStringLiteral("audit"), QStringLiteral("ABC12345678"), QStringLiteral("--json")});
    EXPECT_EQ(byKey.ExitCode, 0);
    EXPECT_TRUE(Json(byKey).value(QStringLiteral("findings")).toArray().isEmpty());

    // Usage errors end with code 2, distinct from 1 for findings: a path that does not exist, no
    // target at all, and a path combined with --all.
    EXPECT_EQ(Cli({QStringLiteral("audit"), FTemp.filePath(QStringLiteral("nic"))}).ExitCode, 2);
    EXPECT_EQ(Cli({QStringLiteral("audit")}).ExitCode, 2);
    EXPECT_EQ(Cli({QStringLiteral("audit"), ECopy(), QStringLiteral("--all")}).ExitCode, 2);
}

// The fiscal memory read from a served device, against the archive it was served from.
struct TFMCase {
    const char *Name;
    const char *Device; // "printer", "cash"
    // Passed to --ecopy-version.
    const char *Version;
    // Passed as-is to --defects. An empty string means the option is left out.
    const char *Defects;
};

class AuditFiscalMemory : public AuditCli, public ::testing::WithParamInterface<TFMCase>
{
};

TEST_P(AuditFiscalMemory, AgainstTheElectronicCopy)
{
    const TFMCase c = GetParam();
    QStringList options = {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--ecopy-version"),
                           QString::fromLatin1(c.Version)};
    // Checks the first character, so only an empty Defects skips the option.
    if (*c.Defects)
        options << QStringLiteral("--defects") << QString::fromLatin1(c.Defects);
    Archive(options);
    {
        // The server exists only inside this block, so it is gone before the audit runs. The audit
        // can then rely only on the files the import wrote.
        test::TSimServer sim({QString::fromLatin1(c.Device), QStringLiteral("--tcp"), QStringLiteral("0"),
                              QStringLiteral("--device"), ECopy()});
        ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
        // Import with --fm writes the device's fiscal memory as .fmr records under FMData, which
        // the next check requires.
        const auto r = Cli({QStringLiteral("import"), QString::fromLatin1(c.Device), QStringLiteral("--fm"),
                            QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()),
                            QStringLiteral("--timeout"), QStringLiteral("3000")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }
    const QString fm = Root() + QStringLiteral("/Karvent/FMData/ABC12345678");
    ASSERT_FALSE(QDir(fm).entryList({QStringLiteral("*.fmr")}).isEmpty());
    // Compared at the end: auditing must leave every file under the root unchanged.
    const auto before = test::snapshotTree(Root());
    const auto r = Cli({QStringLiteral("audit"), fm, QStringLiteral("--json")});
    const QList<test::TTruth> truth = test::ReadTruth(Manifest(), true);
    // Exit code 1 is expected exactly when the manifest lists some defect, otherwise 0.
    EXPECT_EQ(r.ExitCode, truth.isEmpty() ? 0 : 1) << r.Out.constData() << r.Err.constData();
    QList<TAuditFinding> findings;
    for (const QJsonValue &v : Json(r).value(QStringLiteral("findings")).toArray()) {
        const QJsonObject o = v.toObject();
        TAuditFinding f;
        f.Device = o.value(QStringLiteral("device")).toString();
        // Turns the kind string back into the enum by comparing it with each kind's id. A string
        // that matches none leaves the default Kind.
        for (TAuditKind k : {TAuditKind::Missing, TAuditKind::Duplicate, TAuditKind::Gap, TAuditKind::Overlap,
                             TAuditKind::Mismatch, TAuditKind::Unreadable, TAuditKind::Stray})
            if (AuditKindId(k) == o.value(QStringLiteral("kind")).toString())
                f.Kind = k;
        // toInt gives 0 for a null or absent value, so a null card or report becomes 0.
        f.Card = o.value(QStringLiteral("card")).toInt();
        f.Report = o.value(QStringLiteral("report")).toInt();
        f.File = o.value(QStringLiteral("file")).toString();
        f.Subject = o.value(QStringLiteral("subject")).toString();
        f.Expected = o.value(QStringLiteral("expected")).toString();
        f.Found = o.value(QStringLiteral("found")).toString();
        findings << f;
    }
    // An empty string means the findings matched the manifest. Any other text appears in the
    // failure message.
    EXPECT_EQ(test::CompareWithTruth(findings, truth), QString());
    EXPECT_EQ(test::snapshotTree(Root()), before);
}

// Two devices, each with a clean case and a faulty case, with the electronic-copy versions crossed
// between them. The lambda names each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Devices, AuditFiscalMemory,
    ::testing::Values(TFMCase{"printer_clean", "printer", "1.00.300", ""},
                      TFMCase{"printer_faults", "printer", "1.00.400", "fmday:4,missing:6,receipt:9"},
                      TFMCase{"cash_clean", "cash", "1.00.400", ""},
                      TFMCase{"cash_faults", "cash", "1.00.300", "fmday:8,unreadable:4"}),
    [](const ::testing::TestParamInfo<TFMCase> &aInfo) { return std::string(aInfo.param.Name); });

// A taxi meter keeps no electronic copy: its memory is audited by itself; a daily report
// taken out of it leaves a gap.
TEST_F(AuditCli, TaxiMeterMemoryAlone)
{
    // The taxi simulator gets six reports and no --device folder, so the only source is the
    // meter's own memory.
    test::TSimServer sim({QStringLiteral("taxi"), QStringLiteral("--tcp"), QStringLiteral("0"),
                          QStringLiteral("--reports"), QStringLiteral("6")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const auto imported = Cli({QStringLiteral("import"), QStringLiteral("taxi"), QStringLiteral("--tcp"),
                               QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()), QStringLiteral("--timeout"),
                               QStringLiteral("3000")});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err.constData();
    const auto clean = Cli({QStringLiteral("audit"), QStringLiteral("--all"), QStringLiteral("--json")});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Out.constData();
    EXPECT_TRUE(Json(clean).value(QStringLiteral("findings")).toArray().isEmpty());

    // The record of daily report 3 goes.
    const QDir fm(Root() + QStringLiteral("/Karvent/FMData/") +
                  QDir(Root() + QStringLiteral("/Karvent/FMData"))
                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                      .value(0));
    bool removed = false;
    // Each record is loaded to find report number "3", and only that file is deleted. ASSERT_TRUE
    // below requires the deletion to have happened.
    for (const QString &name : fm.entryList({QStringLiteral("*.fmr")})) {
        RFMRecord r;
        LoadFMRecord(fm.filePath(name), r);
        if (r.ReportNumber == "3")
            removed = QFile::remove(fm.filePath(name));
    }
    ASSERT_TRUE(removed);
    const auto r = Cli({QStringLiteral("audit"), QStringLiteral("--all"), QStringLiteral("--json")});
    EXPECT_EQ(r.ExitCode, 1);
    const QJsonArray findings = Json(r).value(QStringLiteral("findings")).toArray();
    ASSERT_EQ(findings.size(), 1) << r.Out.constData();
    EXPECT_EQ(findings[0].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("gap"));
    // With records 1, 2, 4, 5 and 6 left, the gap is reported at report 4, the next one present,
    // with the missing number 3 as expected.
    EXPECT_EQ(findings[0].toObject().value(QStringLiteral("report")).toInt(), 4);
    EXPECT_EQ(findings[0].toObject().value(QStringLiteral("expected")).toString(), QStringLiteral("3"));
}

} // namespace
