/*
 * Prepares the process, creates and initialises the application, shows the main form and runs its
 * event loop.
 */
#include "gui/shell/app_init.h"
#include "gui/shell/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    sorvane::PrepareProcess();
    QApplication app(argc, argv);
    sorvane::InitApplication(app);
    sorvane::TForm1 form;
    form.show();
    return QApplication::exec();
}
