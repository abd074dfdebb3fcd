#pragma once

#include "gui/shell/app_init.h"

#include <QApplication>
#include <QTest>

// Starts a Qt Test class the way the program starts: the same process preparation for
// the embedded browser and the same look. Runs offscreen unless told otherwise.
#define SORVANE_QTEST_MAIN(TestClass)                                                                        \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        sorvane::PrepareProcess();                                                                           \
        QApplication app(argc, argv);                                                                        \
        sorvane::InitApplication(app);                                                                       \
        TestClass tc;                                                                                        \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
