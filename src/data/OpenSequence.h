#pragma once

#include "data/DbFailure.h"

#include <QString>

#include <vector>

namespace data {

class TMainDM;

// One connection string the open tried, with the client's words when it failed (empty when
// it connected). It holds no password.
struct TConnectAttempt
{
    QString connection;
    QString failure;
};

// What the open sequence came to.
struct TOpenResult
{
    int outcome = 0; // an OpenOutcome
    std::vector<TConnectAttempt> attempts;
    // Why the open failed after connecting (reading the version, the employee list or the
    // register); an empty message when it did not.
    TDbFailure failure;
};

// The open sequence of the data module: the configuration's branch office, the connection
// with its port fallback, the key of the journal and plans, the database's version, the
// employee list, the register of this station and the server's date.
class TOpenSequence
{
public:
    explicit TOpenSequence(TMainDM& module) : m_module(module) {}
    TOpenResult Run();

private:
    // The version, the employee list and the register; what the database lets the tool do.
    int CheckDatabase();
    void LookUpRegister();
    // Whether the server's date lies before the day the new rates take effect.
    bool BeforeChangeDate();

    TMainDM& m_module;
};

} // namespace data
