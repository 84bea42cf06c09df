// Reports do not depend on the user's locale: dates and amounts travel as values, and locale
// text is only ever shown, never read back.
#include "TestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// A run of pelmar-cli under the given locale (LC_ALL and LANG, as a user's session sets them).
TRun underLocale(const char *aLocale, const QStringList &aArgs)
{
    const QByteArray oldAll = qgetenv("LC_ALL"), oldLang = qgetenv("LANG");
    qputenv("LC_ALL", aLocale);
    qputenv("LANG", aLocale);
    const TRun r = cli(aArgs);
    oldAll.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", oldAll);
    oldLang.isNull() ? qunsetenv("LANG") : qputenv("LANG", oldLang);
    return r;
}

} // namespace

TEST(LocaleCli, TheReportIsTheSameUnderEveryLocale)
{
    QTemporaryDir root;
    const QString device = dataPath(QStringLiteral("sample/ABC12345678"));
    const QStringList common{QStringLiteral("--data-root"), root.path(), QStringLiteral("report"), device};
    const struct {
        QStringList Args;
    } cases[] = {
        {{QStringLiteral("--dates"), QStringLiteral("03-03-2014"), QStringLiteral("04-03-2014")}},
        {{QStringLiteral("--dates"), QStringLiteral("05-03-2014"), QStringLiteral("31-12-2014")}},
        {{QStringLiteral("--numbers"), QStringLiteral("1"), QStringLiteral("4")}},
        {{}},
    };
    // fa_IR writes its decimal separator as U+066B, neither "," nor ".".
    const char *locales[] = {"pl_PL.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "fa_IR.UTF-8"};
    for (const auto &c : cases) {
        const TRun reference = underLocale("C", common + c.Args);
        ASSERT_EQ(reference.ExitCode, 0) << reference.Err.toStdString();
        EXPECT_FALSE(reference.Out.contains("Brak danych w zakresie")) << c.Args.join(u' ').toStdString();
        for (const char *locale : locales) {
            const TRun r = underLocale(locale, common + c.Args);
            EXPECT_EQ(r.ExitCode, 0) << locale << ' ' << r.Err.toStdString();
            EXPECT_EQ(r.Out.toStdString(), reference.Out.toStdString())
                << locale << ' ' << c.Args.join(u' ').toStdString();
        }
    }
}
