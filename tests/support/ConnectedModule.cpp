/*
 * Builds data modules already attached to a test database, skipping the ini-driven open. The
 * process info, connection string, database version and register are all set by hand.
 */
#include "ConnectedModule.h"

namespace testsupport {

data::TProcessInfo tillProcess()
{
    data::TProcessInfo info;
    info.ProgramFolder = QStringLiteral("/nonexistent/");
    info.ComputerName = QStringLiteral("Kasse1");
    return info;
}

void connectModule(data::TMainDM& dm, const QString& connectionString, std::int32_t version,
                   std::int16_t kassenId)
{
    // The module brings its own login, the one the tool uses.
    dm.dbKovantel.DBName = connectionString;
    dm.dbKovantel.Open();
    dm.DatabaseVersion = version;
    dm.KassenID = kassenId;
}

ConnectedModule::ConnectedModule(ProtocolForm form, Connect when) : host(form), m_form(form)
{
    if (when == Connect::Now)
        connect();
}

data::TMainDM& ConnectedModule::connect(std::optional<std::int32_t> version, std::int16_t kassenId)
{
    // A second call returns the module made first and ignores its arguments.
    if (!dm) {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        dm = std::make_unique<data::TMainDM>(nullptr, info);
        // When no version is given, ProtocolForm::V8 yields 8 and any other form 7.
        connectModule(*dm, host.connectionString(), version.value_or(m_form == ProtocolForm::V8 ? 8 : 7),
                      kassenId);
    }
    return *dm;
}

} // namespace testsupport
