/*
 * Wraps an optional system tray icon. When the desktop has no tray, no icon is made and Show, Hide
 * and ShowBalloon only update the recorded state, so callers use it the same way in both cases. A
 * click or double-click on the icon emits Activated. Each balloon is recorded in FBalloons and
 * announced through BalloonShown, but it appears on screen only when the icon is visible and
 * messages are supported.
 */
#include "gui/shell/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

namespace pelmar
{

TTrayIcon::TTrayIcon(QObject *aParent)
    : QObject(aParent)
    , FMenu(new QMenu)
{
    FMenu->setObjectName(QStringLiteral("pmTray"));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        FIcon = new QSystemTrayIcon(this);
        FIcon->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
        FIcon->setToolTip(FHint);
        FIcon->setContextMenu(FMenu);
        connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
            if (aReason == QSystemTrayIcon::DoubleClick || aReason == QSystemTrayIcon::Trigger)
                emit Activated();
        });
    }
}

TTrayIcon::~TTrayIcon()
{
    delete FMenu;
}

bool TTrayIcon::Available() const
{
    // True with a real icon, or when FForcedAvailable is set without one.
    return FIcon || FForcedAvailable;
}

void TTrayIcon::Show()
{
    // FShown records the request even when there is no icon.
    FShown = true;
    if (FIcon)
        FIcon->show();
}

void TTrayIcon::Hide()
{
    FShown = false;
    if (FIcon)
        FIcon->hide();
}

void TTrayIcon::ShowBalloon(const QString &aTitle, const QString &aText)
{
    // Recorded before the visibility check, so hidden or unsupported balloons are still kept.
    FBalloons.append({aTitle, aText});
    if (FIcon && FIcon->isVisible() && QSystemTrayIcon::supportsMessages())
        FIcon->showMessage(aTitle, aText, QSystemTrayIcon::Information);
    emit BalloonShown(aTitle, aText);
}

} // namespace pelmar
