// What the main window needs of a verification window to save it.
#pragma once

#include <QString>

namespace pelmar
{

class IDocumentChild
{
public:
    virtual ~IDocumentChild() = default;
    virtual QString SaveFilter() const = 0; // "Pliki paragonów (*.rcp)"
    virtual QString SaveSuffix() const = 0; // "rcp"
    virtual void SaveToFile(const QString &aFileName) = 0;
};

} // namespace pelmar
