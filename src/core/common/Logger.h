// Unit uLogger: the diagnostic log.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace pelmar
{

// The diagnostic log: raw device traffic and milestones of the imports, one file per run of
// logging, every record flushed at once. Off until started; the settings that say whether and
// where are the caller's (ApplyLogConfig in core/config).
class TLogger
{
public:
    TLogger();
    ~TLogger();
    // Started into aFolder when aEnabled, stopped otherwise (after the settings change, at start).
    // A running log told another folder moves there with what it holds and goes on there.
    void Apply(bool aEnabled, const QString &aFolder);
    void StartIn(const QString &aFolder); // failures leave it stopped
    void Stop();
    bool Active() const;
    QString FileName() const; // of the open file, empty when stopped
    void LogWrite(const QByteArray &aData);
    void LogRead(const QByteArray &aData);
    void Log(const QByteArray &aID, const QByteArray &aMsg);
    void Log(const QString &aID, const QString &aMsg); // Windows-1250 on the way out

private:
    static bool SameFolder(const QString &aA, const QString &aB);
    void MoveTo(const QString &aFolder);
    void Append(const QByteArray &aRecord);
    std::unique_ptr<QFile> FFile;
};

TLogger &Logger();

} // namespace pelmar
