#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace pelmar
{

// Base of every error the program raises; the message is the text shown to the user.
class EPelmarError : public std::exception
{
public:
    explicit EPelmarError(QString aMessage)
        : FMessage(std::move(aMessage))
        , FUtf8(FMessage.toUtf8())
    {
    }
    const QString &message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define PELMAR_DECLARE_ERROR(Name, Base)                                                                     \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

// A text that does not convert to a number, a date or a version.
PELMAR_DECLARE_ERROR(EConvertError, EPelmarError)
// A file whose content does not follow its format.
PELMAR_DECLARE_ERROR(EFileFormatError, EPelmarError)
// A file that cannot be opened, read or written.
PELMAR_DECLARE_ERROR(EInOutError, EPelmarError)
// The user cancelled a long operation.
PELMAR_DECLARE_ERROR(EUserBreak, EPelmarError)
// A value that breaks the archive's rules (a device key that is not a folder name, ...).
PELMAR_DECLARE_ERROR(EArchiveError, EPelmarError)

} // namespace pelmar
