#pragma once

#include "data/DbFailure.h"
#include "data/MainData.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <vector>

namespace data {

// What the open sequence came to.
struct TOpenResult
{
    OpenOutcome outcome = OpenOutcome::NotOpened;
    std::vector<TConnectAttempt> attempts;
    // Why the open failed after connecting (reading the version, the employee list or the
    // register); an empty message when it did not.
    TDbFailure failure;
};

// Why an open came to no usable database, one reason per line, in the technician's words:
// what the server said after connecting, each failed connection, a version too old or no
// configuration.
QString WhyNotOpened(const TOpenResult& opened);

// The open sequence of the data module: the configuration's branch office, the connection
// with its port fallback, the key of the journal and plans, the database's version, the
// employee list, the register of this station and the server's date.
class TOpenSequence
{
public:
    explicit TOpenSequence(TMainDM& module) : m_module(module) {}
    TOpenResult Run();

private:
    // The database's identity, the version, the employee list and the register, all in one
    // transaction; what the database lets the tool do.
    OpenOutcome CheckDatabase();
    // The database's identity for the journal's key, with the server's date and clock; what
    // cannot be read is left unknown and the open goes on.
    void ReadIdentityAndClock();
    int ReadMajorVersion();
    void LookUpRegister();
    // Whether the server's date lies before the day the new rates take effect.
    bool BeforeChangeDate();

    TMainDM& m_module;
    QDateTime m_serverTime; // invalid: not read
    QElapsedTimer m_sinceServerTime;
};

// Opens the session's database: connects as the configuration says, checks the database and
// reads what a change needs. The result tells every connection tried and why it failed.
TOpenResult OpenDatabase(TMainDM& session);

} // namespace data
