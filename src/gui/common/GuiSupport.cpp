/*
 * Shared helpers for the Qt windows: the application style and identity, message boxes for the
 * core's interaction interface, error reporting for actions, date display, column fitting, help
 * keywords, menu accelerators and window placement in QSettings. TGuiInteraction's keepAlive pumps
 * events with itself installed as an application-wide filter, so during long work only non-input
 * events such as painting reach the windows, and a swallowed Esc is latched for escapePressed to
 * read once. RestorePlacement, StorePlacement and HasPlacement share one settings store, with one
 * group per window name. KeepPlacement restores at once and stores on Close through a filter
 * object owned by the window.
 */
#include "gui/common/GuiSupport.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStyleFactory>
#include <QTableView>
#include <QWidget>

#include <algorithm>

namespace pelmar
{

void ApplyPelmarStyle(QApplication &aApp)
{
    // Fusion is the base style so that the palette below is honoured; the disabled group gets its
    // own grey text so greyed controls stand apart from live ones.
    aApp.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0xE4, 0xEE, 0xF8);
    const QColor button(0xD4, 0xE4, 0xF4);
    const QColor highlight(0x3A, 0x78, 0xC0);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF6, 0xFC));
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, QColor(0x10, 0x20, 0x30));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x90, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x90, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x90, 0xA0));
    aApp.setPalette(p);
}

void SetApplicationIdentity(QApplication &aApp)
{
    aApp.setApplicationName(QStringLiteral("Przegladarka wydruków fiskalnych"));
    aApp.setOrganizationName(QStringLiteral("KARVENT"));
}

TGuiInteraction::TGuiInteraction(QObject *aParent)
    : QObject(aParent)
{
}

// Maps the core's icon kind to a QMessageBox icon; a value outside the four cases falls through to
// NoIcon.
static QMessageBox::Icon boxIcon(TMsgIcon aIcon)
{
    switch (aIcon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

void TGuiInteraction::message(const QString &aCaption, const QString &aText, TMsgIcon aIcon)
{
    // Parented to the active window so the box stays over it; exec blocks in a local event loop
    // until the box is closed.
    QMessageBox box(boxIcon(aIcon), aCaption, aText, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

TAnswer TGuiInteraction::question(const QString &aCaption, const QString &aText, TAnswer aDefault)
{
    // NoButton leaves out the standard buttons, so only the two added below, with their own texts,
    // appear.
    QMessageBox box(QMessageBox::Question, aCaption, aText, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton *yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
    box.setDefaultButton(aDefault == TAnswer::Yes ? yes : no);
    box.exec();
    // Anything but a click on the yes button, closing the box included, counts as No.
    return box.clickedButton() == yes ? TAnswer::Yes : TAnswer::No;
}

void TGuiInteraction::keepAlive()
{
    // FFiltering guards against re-entry: processEvents can run code that calls keepAlive again,
    // and a nested call would remove the filter while the outer call still relies on it.
    if (FFiltering)
        return;
    FFiltering = true;
    // The filter sits on the whole application, so input aimed at any window is caught, not only
    // input for this object.
    qApp->installEventFilter(this);
    // Pending events are processed for at most 20 ms, then control returns to the long work that
    // called keepAlive.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    qApp->removeEventFilter(this);
    FFiltering = false;
}

bool TGuiInteraction::escapePressed()
{
    keepAlive();
    const bool r = FEscape;
    // The latch is cleared on reading, so each Esc is reported once and a second call without a
    // new press returns false.
    FEscape = false;
    return r;
}

bool TGuiInteraction::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Input events return true and are eaten, so clicks and keys during long work never reach the
    // windows; everything else, paint and timers among them, goes on to the default handling.
    switch (aEvent->type()) {
    case QEvent::KeyPress: {
        const auto *k = static_cast<QKeyEvent *>(aEvent);
        if (k->key() == Qt::Key_Escape)
            FEscape = true;
        // A key press is eaten unless it is Ctrl, which passes through.
        return k->key() != Qt::Key_Control;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    // Close is eaten as well, so no window can be closed while work runs inside keepAlive.
    case QEvent::Close:
        return true;
    default:
        return QObject::eventFilter(aWatched, aEvent);
    }
}

// The core's own errors show their message; any other std::exception shows its what() text read in
// the local 8-bit encoding. Anything not derived from std::exception is not caught and reaches the
// caller.
void RunAction(const std::function<void()> &aAction)
{
    try {
        aAction();
    } catch (const EPelmarError &e) {
        Interaction().message(QStringLiteral("Błąd"), e.message(), TMsgIcon::Error);
    } catch (const std::exception &e) {
        Interaction().message(QStringLiteral("Błąd"), QString::fromLocal8Bit(e.what()), TMsgIcon::Error);
    }
}

namespace
{
// A two-digit year is widened: read back, or typed into a picker, it would be taken for 19yy.
QString DisplayDateFormat()
{
    // Example: dd.MM.yy becomes dd.MM.yyyy; a format that already holds yyyy is left as it is.
    QString format = FormatSettings().ShortDateFormat;
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString DisplayDateTimeFormat()
{
    // Hours are on the 24-hour clock (HH), joined to the minutes by the settings' time separator,
    // e.g. dd.MM.yyyy HH:mm when that separator is a colon.
    return DisplayDateFormat() + QStringLiteral(" HH") + FormatSettings().TimeSeparator +
           QStringLiteral("mm");
}
} // namespace

QString DisplayDate(TDateTime aDate)
{
    return ToQDate(aDate).toString(DisplayDateFormat());
}

QString DisplayDateTime(TDateTime aDate)
{
    return ToQDateTime(aDate).toString(DisplayDateTimeFormat());
}

void UseDisplayDateFormat(QDateEdit *aEdit)
{
    aEdit->setDisplayFormat(DisplayDateFormat());
}

void FitColumnTitles(QTableView *aView, bool aSortable)
{
    QHeaderView *header = aView->horizontalHeader();
    // Without a model there are no columns to measure.
    if (!aView->model())
        return;
    // The header measures a title with the room of the sort marker only while markers are shown.
    const bool shown = header->isSortIndicatorShown();
    header->setSortIndicatorShown(aSortable);
    for (int c = 0; c < aView->model()->columnCount(); ++c) {
        const int need = header->sectionSizeHint(c);
        // Columns already wide enough are never narrowed.
        if (aView->columnWidth(c) < need)
            aView->setColumnWidth(c, need);
    }
    // The marker setting the caller had is put back; only the widths stay changed.
    header->setSortIndicatorShown(shown);
}

void SetHelpKeyword(QWidget *aWidget, const QString &aKeyword)
{
    // Kept as a dynamic property, so any widget can carry a keyword; HelpKeyword reads it back and
    // gives an empty string for a null widget or one without the property.
    aWidget->setProperty("HelpKeyword", aKeyword);
}

QString HelpKeyword(const QWidget *aWidget)
{
    return aWidget ? aWidget->property("HelpKeyword").toString() : QString();
}

namespace
{

void ClampToFrame(QWidget *aWindow)
{
    QRect frame;
    // A dialog has a parent too, but lives on the screen.
    if (QWidget *parent = aWindow->parentWidget(); parent && !aWindow->isWindow())
        frame = parent->rect();
    else if (QScreen *screen = aWindow->screen())
        frame = screen->availableGeometry();
    // A frame not laid out yet says nothing of where the window belongs.
    if (frame.width() < 200 || frame.height() < 150)
        return;
    QRect g = aWindow->geometry();
    // The window is shrunk to the frame first, so each clamp below has its low bound at or under
    // its high bound. Example: frame x 0..1919, window 800 wide at x 1500: the high bound is 1919
    // - 800 + 1 = 1120, so the window moves to x 1120 and ends at 1919.
    g.setSize(g.size().boundedTo(frame.size()));
    g.moveLeft(std::clamp(g.left(), frame.left(), frame.right() - g.width() + 1));
    g.moveTop(std::clamp(g.top(), frame.top(), frame.bottom() - g.height() + 1));
    // Geometry is set only when something changed, so a window already in bounds gets no extra
    // move or resize.
    if (g != aWindow->geometry())
        aWindow->setGeometry(g);
}

} // namespace

void RestorePlacement(QWidget *aWindow, const QString &aName)
{
    QSettings s(QStringLiteral("KARVENT"), QStringLiteral("Ordeno"));
    // Values sit under a group named after the window; StorePlacement writes the same keys there.
    s.beginGroup(aName);
    const QByteArray geometry = s.value(QStringLiteral("Geometry")).toByteArray();
    // An empty value means nothing is stored yet, and the window keeps the size and place it
    // already has.
    if (!geometry.isEmpty())
        aWindow->restoreGeometry(geometry);
    // A maximized window fills its frame anyway, so it is not clamped; the restored normal
    // geometry stays for when it is un-maximized.
    if (s.value(QStringLiteral("Maximized"), false).toBool())
        aWindow->setWindowState(aWindow->windowState() | Qt::WindowMaximized);
    else if (!geometry.isEmpty())
        ClampToFrame(aWindow);
}

void AssignAccelerators(QMenuBar *aMenuBar)
{
    // Two passes per menu: the first collects the characters already marked with & (in lower case)
    // so they are not reused, the second gives each unmarked entry its first free letter or digit.
    // Example: with &Pomoc present, Plik finds p taken and becomes P&lik. An entry with no free
    // character stays unmarked.
    const auto assign = [](const QList<QAction *> &aActions) {
        QSet<QChar> taken;
        for (QAction *a : aActions) {
            const int amp = int(a->text().indexOf(u'&'));
            // An & at the very end of a text has no character after it and marks nothing.
            if (amp >= 0 && amp + 1 < a->text().size())
                taken.insert(a->text().at(amp + 1).toLower());
        }
        for (QAction *a : aActions) {
            QString t = a->text();
            if (a->isSeparator() || t.isEmpty() || t.contains(u'&'))
                continue;
            for (qsizetype i = 0; i < t.size(); ++i) {
                const QChar c = t.at(i).toLower();
                if (c.isLetterOrNumber() && !taken.contains(c)) {
                    taken.insert(c);
                    a->setText(t.insert(i, u'&'));
                    break;
                }
            }
        }
    };
    // The menu bar's entries form one group and each direct submenu another, so a letter may
    // repeat between menus; menus nested deeper are not visited.
    assign(aMenuBar->actions());
    for (QAction *a : aMenuBar->actions())
        if (a->menu())
            assign(a->menu()->actions());
}

bool HasPlacement(const QString &aName)
{
    QSettings s(QStringLiteral("KARVENT"), QStringLiteral("Ordeno"));
    // Checks the key the way StorePlacement writes it: the group name, then Geometry.
    return s.contains(aName + QStringLiteral("/Geometry"));
}

void StorePlacement(const QWidget *aWindow, const QString &aName)
{
    QSettings s(QStringLiteral("KARVENT"), QStringLiteral("Ordeno"));
    s.beginGroup(aName);
    s.setValue(QStringLiteral("Geometry"), aWindow->saveGeometry());
    s.setValue(QStringLiteral("Maximized"), aWindow->isMaximized());
}

namespace
{
class TPlacementKeeper : public QObject
{
public:
    // Parented to the window, so it is deleted with it; it keeps only the settings group name.
    TPlacementKeeper(QWidget *aWindow, const QString &aName)
        : QObject(aWindow)
        , FName(aName)
    {
    }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Close)
            StorePlacement(static_cast<QWidget *>(aWatched), FName);
        // Returns false so Close still reaches the window; the placement is stored whether or not
        // the window then accepts closing.
        return false;
    }

private:
    QString FName;
};
} // namespace

void KeepPlacement(QWidget *aWindow, const QString &aName)
{
    // Call after the window has its default size: a stored placement, when there is one, overrides
    // it.
    RestorePlacement(aWindow, aName);
    aWindow->installEventFilter(new TPlacementKeeper(aWindow, aName));
}

} // namespace pelmar
