/*
 * Shows HTML help topics from the resource folder :/help/html in a separate top-level text
 * browser. ShowTopic turns a keyword into a file path there and either loads it and remembers the
 * keyword, or shows a not-found note and clears the remembered topic.
 */
#include "gui/shell/HelpWindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace pelmar
{

THelpWindow::THelpWindow(QWidget *aParent)
    : QWidget(aParent, Qt::Window)
    , FBrowser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Pomoc"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    // Relative links inside a topic are looked up in the same resource folder.
    FBrowser->setSearchPaths({QStringLiteral(":/help/html")});
    FBrowser->setOpenLinks(true);
    resize(640, 520);
}

QString THelpWindow::TopicPath(const QString &aKeyword)
{
    // Example: keyword "Import" gives ":/help/html/Import.html"; the keyword is used as given,
    // spaces included.
    return QStringLiteral(":/help/html/") + aKeyword + QStringLiteral(".html");
}

bool THelpWindow::ShowTopic(const QString &aKeyword)
{
    const QString path = TopicPath(aKeyword);
    if (!QFile::exists(path)) {
        FTopic.clear();
        // The keyword is escaped because it is placed inside markup; the window title keeps its
        // previous text.
        FBrowser->setHtml(QStringLiteral("<p>Brak tematu pomocy: %1</p>").arg(aKeyword.toHtmlEscaped()));
        return false;
    }
    FTopic = aKeyword;
    // setSource needs a URL, so the resource path ":/help/..." is prefixed to "qrc:/help/...".
    FBrowser->setSource(QUrl(QStringLiteral("qrc") + path));
    setWindowTitle(QStringLiteral("Pomoc - ") + aKeyword);
    return true;
}

QString THelpWindow::Text() const
{
    return FBrowser->toPlainText();
}

} // namespace pelmar
