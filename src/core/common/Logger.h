#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace pelmar
{

// The diagnostic log: raw device traffic and milestones of the imports, one file per run of
// logging, every record flushed at once. Off unless Config().LogEnabled.
class TLogger
{
public:
    TLogger();
    ~TLogger();
    void Start(); // into Config().LogFolder; failures leave it stopped
    // Started when Config().LogEnabled, stopped otherwise (after the settings change, at start).
    void ApplyConfig();
    void StartIn(const QString &aFolder); // the same into a given folder
    void Stop();
    bool Active() const;
    QString FileName() const; // of the open file, empty when stopped
    void LogWrite(const QByteArray &aData);
    void LogRead(const QByteArray &aData);
    void Log(const QByteArray &aID, const QByteArray &aMsg);
    void Log(const QString &aID, const QString &aMsg); // Windows-1250 on the way out

private:
    void Append(const QByteArray &aRecord);
    std::unique_ptr<QFile> FFile;
};

TLogger &Logger();

} // namespace pelmar
