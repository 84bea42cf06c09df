// The main window's tray icon (TrayIcon of VEDRAMainForms).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace pelmar
{

// The system tray icon where the desktop has a tray; the balloons it shows are also kept, so a
// desktop without a tray (and a test) can read them.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *aParent = nullptr);
    ~TTrayIcon() override;

    // Whether the window can hide into the tray (a test may say so where there is none).
    bool Available() const;
    void SetAvailableForTests(bool aAvailable) { FForcedAvailable = aAvailable; }

    QMenu *Menu() const { return FMenu; }
    QString Hint() const { return FHint; }
    void Show();
    void Hide();
    bool IsShown() const { return FShown; }

    struct TBalloon {
        QString Title;
        QString Text;
    };
    void ShowBalloon(const QString &aTitle, const QString &aText);
    const QList<TBalloon> &Balloons() const { return FBalloons; }

signals:
    void Activated();
    void BalloonShown(const QString &aTitle, const QString &aText);

private:
    QMenu *FMenu;
    QSystemTrayIcon *FIcon = nullptr;
    QString FHint = QStringLiteral("raz");
    QList<TBalloon> FBalloons;
    bool FShown = false;
    bool FForcedAvailable = false;
};

} // namespace pelmar
