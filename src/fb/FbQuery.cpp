#include "fb/FbQuery.h"

#include "fb/FbDatabase.h"
#include "fb/FbStatus.h"
#include "fb/FbTransaction.h"

using namespace Firebird;

namespace fb {

using detail::Released;

FbQuery::~FbQuery()
{
    FbQuery::releaseHandles();
}

void FbQuery::releaseHandles()
{
    // The row goes with the statement; the columns stay known, so that fields taken
    // before read NULL instead of pointing nowhere.
    m_rowCount = 0;
    m_executed = false;
    m_rowsAffected.reset();
    // The output description came from the statement; it goes first.
    if (m_output)
        m_output->release();
    m_output = nullptr;
    m_outputDescribed = false;
    FbStatementBase::releaseHandles();
}

void FbQuery::describeOutput()
{
    detail::Status status;
    Released<IMessageMetadata> out;
    out.p = m_statement->getOutputMetadata(&status);
    if (out.p->getCount(&status) > 0) {
        describeColumns(out.p);
        m_rows.assign(m_rowLength, 0);
        m_output = out.p;
        out.p = nullptr;
    } else {
        m_columns.clear();
        m_rows.clear();
        m_rowLength = 0;
    }
    m_outputDescribed = true;
}

void FbQuery::ExecQuery()
{
    m_executed = false;
    m_rowsAffected.reset();
    // A failed execution leaves no row behind, nor a half-written one.
    m_rowCount = 0;
    m_row = 0;
    prepare();
    IMessageMetadata* in = buildInput();
    if (!m_outputDescribed)
        describeOutput();
    detail::Status status;
    m_statement->execute(&status, m_transaction->handle(), in, inputBuffer(), m_output,
                         m_output ? m_rows.data() : nullptr);
    m_executed = true;
    if (m_output)
        m_rowCount = 1;
}

std::uint64_t FbQuery::RowsAffected() const
{
    if (!m_rowsAffected) {
        m_rowsAffected = 0;
        if (m_executed && m_statement && m_database->Connected()) {
            try {
                detail::Status status;
                m_rowsAffected = m_statement->getAffectedRecords(&status);
            } catch (const FbError&) {
                m_rowsAffected = 0;
            }
        }
    }
    return *m_rowsAffected;
}

} // namespace fb
