#pragma once

class QCoreApplication;

namespace app {

// Loads Qt's own German texts (file dialog, context menus, standard buttons) for the user's
// language when the translations are installed; without them Qt speaks English. True when
// one was loaded.
bool LoadQtTranslation(QCoreApplication& application);

} // namespace app
