#include "app/ErrorReport.h"

#include "data/DbFailure.h"
#include "fb/FbError.h"
#include "win/Guarded.h"

namespace app {

void InstallErrorReport()
{
    win::SetExceptionText([](const std::exception& e) {
        // With the server gone every later action fails the same way; the client's English
        // words alone would not tell the technician what to do.
        if (const auto* db = dynamic_cast<const fb::FbError*>(&e); db && db->isConnectionLost())
            return data::ConnectionLostText() + QStringLiteral("\n\n") + db->message();
        return QString::fromUtf8(e.what());
    });
}

} // namespace app
