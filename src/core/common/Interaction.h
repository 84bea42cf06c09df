#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace pelmar
{

enum class TMsgIcon { Information, Warning, Error, Question };
enum class TAnswer { Yes, No, Ok, Cancel };

// Everything the core shows to or asks from the user goes through here.
class IInteraction
{
public:
    virtual ~IInteraction() = default;
    virtual void message(const QString &aCaption, const QString &aText, TMsgIcon aIcon) = 0;
    virtual TAnswer question(const QString &aCaption, const QString &aText, TAnswer aDefault) = 0;
    // Lets the window repaint while a device or a long job is waited for.
    virtual void keepAlive() {}
    // True while the cancel key (Esc) is held or was pressed since the last call.
    virtual bool escapePressed() { return false; }
};

// Shows nothing and gives the default answer.
class TSilentInteraction : public IInteraction
{
public:
    void message(const QString &, const QString &, TMsgIcon) override {}
    TAnswer question(const QString &, const QString &, TAnswer aDefault) override { return aDefault; }
};

// Records what was shown and answers from a script; for tests and the command line.
class TRecordingInteraction : public IInteraction
{
public:
    struct TShown {
        QString Caption;
        QString Text;
        TMsgIcon Icon;
    };
    QList<TShown> Messages;
    QList<TShown> Questions;
    QList<TAnswer> Answers;         // consumed in order; the default answers when empty
    int EscapeAfterKeepAlives = -1; // report Esc once this many keepAlive calls have passed
    int KeepAliveCount = 0;

    void message(const QString &aCaption, const QString &aText, TMsgIcon aIcon) override;
    TAnswer question(const QString &aCaption, const QString &aText, TAnswer aDefault) override;
    void keepAlive() override { ++KeepAliveCount; }
    bool escapePressed() override;
    QStringList messageTexts() const;
};

// The interaction in force for code that has no window of its own to ask.
IInteraction &Interaction();
void SetInteraction(IInteraction *aInteraction); // nullptr restores the silent one

} // namespace pelmar
