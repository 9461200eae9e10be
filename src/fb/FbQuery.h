#pragma once

#include "fb/FbField.h"
#include "fb/FbStatementBase.h"

#include <cstdint>
#include <optional>

namespace Firebird {
class IMessageMetadata;
}

namespace fb {

// A statement run without a cursor. One that returns values (insert, update or delete
// with "returning") hands over its single row in the same round trip: after ExecQuery()
// it is read through FieldByName(). Firebird returns that row even when nothing matched,
// with every column NULL, so a column that is never NULL for a real row tells the two
// apart. Before the first execution, and after one that failed, the row reads as NULL.
// Selects belong in FbDataSet.
class FbQuery : public FbStatementBase, public FbRowSource
{
public:
    using FbStatementBase::FbStatementBase;
    ~FbQuery() override;

    void ExecQuery();
    // Rows touched by the last execution; 0 after one that failed. Asked of the server only
    // when wanted: the count costs a round trip, and most executions never look at it.
    std::uint64_t RowsAffected() const;

    void releaseHandles() override;

private:
    // Reads the statement's output description once per prepare.
    void describeOutput();

    bool m_executed = false; // the last execution succeeded
    mutable std::optional<std::uint64_t> m_rowsAffected;
    bool m_outputDescribed = false;
    Firebird::IMessageMetadata* m_output = nullptr; // nullptr when nothing is returned
};

} // namespace fb
