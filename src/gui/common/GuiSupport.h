#pragma once

#include "core/common/Interaction.h"
#include "core/common/PelmarTypes.h"

#include <QObject>
#include <QString>

#include <functional>

class QApplication;
class QDateEdit;
class QMenuBar;
class QTableView;
class QWidget;

namespace pelmar
{

// Fusion with our light blue palette.
void ApplyPelmarStyle(QApplication &aApp);

// The program's name and maker for the platform and the settings. No display name is set: the
// platform would append it to every window and dialog title, and the titles are ours.
void SetApplicationIdentity(QApplication &aApp);

// Message boxes for the core's questions; keepAlive lets paint events through but swallows
// the user's input except Esc, which it remembers for escapePressed().
class TGuiInteraction : public QObject, public IInteraction
{
public:
    explicit TGuiInteraction(QObject *aParent = nullptr);
    void message(const QString &aCaption, const QString &aText, TMsgIcon aIcon) override;
    TAnswer question(const QString &aCaption, const QString &aText, TAnswer aDefault) override;
    void keepAlive() override;
    bool escapePressed() override;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    bool FFiltering = false;
    bool FEscape = false;
};

// Runs a window's action; an exception becomes a message box and the window keeps what it had.
void RunAction(const std::function<void()> &aAction);

// The help keyword of a window, read by F1.
void SetHelpKeyword(QWidget *aWidget, const QString &aKeyword);
QString HelpKeyword(const QWidget *aWidget);

// Dates on screen, all in the short date format of the format settings (with the time: hours and
// minutes after it); date pickers show the same.
QString DisplayDate(TDateTime aDate);
QString DisplayDateTime(TDateTime aDate);
void UseDisplayDateFormat(QDateEdit *aEdit);

// Widens the columns of a list whose titles would be cut (with room for the sort marker when the
// list sorts on a click); wider columns stay as they are.
void FitColumnTitles(QTableView *aView, bool aSortable);

// Window placement, one settings group per window under KARVENT/Ordeno.
// Restores the stored placement, kept inside the visible frame (the parent, or the screen):
// a window stored on a larger frame or another monitor would open out of reach.
void RestorePlacement(QWidget *aWindow, const QString &aName);

// Alt accelerators from the texts: each entry of the menu bar and of each menu gets "&" before
// the first letter not yet taken in its menu (texts that have one keep it).
void AssignAccelerators(QMenuBar *aMenuBar);
void StorePlacement(const QWidget *aWindow, const QString &aName);
bool HasPlacement(const QString &aName);
// Restores now and stores when the window closes.
void KeepPlacement(QWidget *aWindow, const QString &aName);

} // namespace pelmar
