#pragma once

#include <QString>

namespace sorvane {

// Opens a document, a folder or an address with the desktop's default handler and
// returns at once. Failures are the desktop's business: nothing is reported.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual void open(const QString &target) = 0;
};

class DesktopShell : public Shell
{
public:
    void open(const QString &target) override;
};

} // namespace sorvane
