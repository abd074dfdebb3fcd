#pragma once

namespace sorvane {

// Gives heap pages that the program no longer uses back to the system, so the
// resident size shrinks after a burst of work (a long result page, a large batch).
void TrimWorkingSet();

} // namespace sorvane
