#pragma once

class QApplication;

namespace sorvane {

// Before the application object exists: what the embedded browser needs of the process.
// Chromium's sandbox stays on, except as root, where it cannot start.
void PrepareProcess();

// The application's title, icon and its one look, set once and never changed.
void InitApplication(QApplication &app);

} // namespace sorvane
