#pragma once

namespace app {

// Makes the application's error report tell a lost database connection in German words
// before the client's own. Installed once at program start, before the first handler runs.
void InstallErrorReport();

} // namespace app
