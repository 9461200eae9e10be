#pragma once

#include "HostDb.h"
#include "data/MainData.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>

namespace testsupport {

// A till's process for runs that never read a Kovantel.ini: no program folder, computer
// "Kasse1".
data::TProcessInfo tillProcess();

// Connects `dm` straight to the database the way the open sequence leaves it: the database
// version and the register are known, nothing is loaded yet.
void connectModule(data::TMainDM& dm, const QString& connectionString, std::int32_t version = 8,
                   std::int16_t kassenId = 1);

// A fresh host database, a program folder of its own and a data module connected to it.
struct ConnectedModule
{
    enum class Connect { Now, Later }; // Later: the case builds rows first, then calls connect()

    explicit ConnectedModule(ProtocolForm form = ProtocolForm::V8, Connect when = Connect::Now);

    // Connects once. Without a version, the one that goes with the form: 8 for the
    // version-8 protocol table, 7 otherwise.
    data::TMainDM& connect(std::optional<std::int32_t> version = std::nullopt, std::int16_t kassenId = 1);

    // Declared in this order so that the module lets go of the database before it is gone.
    HostDb host;
    QTemporaryDir folder;
    std::unique_ptr<data::TMainDM> dm;

private:
    ProtocolForm m_form;
};

} // namespace testsupport
