#include "fb/FbDataSet.h"

#include "fb/FbStatus.h"
#include "fb/FbTransaction.h"

using namespace Firebird;

namespace fb {

using detail::Released;

void FbDataSet::Open()
{
    if (m_active)
        return;
    try {
        fetchAll();
    } catch (const FbError& e) {
        // The close of the previous cursor travels to the server with the next request. When
        // the server could not close it, mostly because the attachment was ended meanwhile,
        // that request is refused as a reopen, which hides the real state. A statement
        // prepared anew shows it: it opens on a live attachment and reports the lost
        // connection on a dead one.
        if (!e.hasCode(isc_dsql_cursor_open_err))
            throw;
        FbStatementBase::releaseHandles();
        fetchAll();
    }
}

void FbDataSet::fetchAll()
{
    m_rowCount = 0;
    m_row = 0;
    prepare();
    IMessageMetadata* in = buildInput();

    detail::Status status;
    Released<IMessageMetadata> out;
    out.p = m_statement->getOutputMetadata(&status);
    describeColumns(out.p);

    Released<IResultSet> rs;
    rs.p = m_statement->openCursor(&status, m_transaction->handle(), in, inputBuffer(), out.p, 0);
    std::vector<unsigned char> rows;
    std::vector<unsigned char> buffer(m_rowLength);
    std::size_t rowCount = 0;
    while (rs.p->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
        rows.insert(rows.end(), buffer.begin(), buffer.end());
        ++rowCount;
        if (OnFetchProgress && (rowCount & 0x3FF) == 0)
            OnFetchProgress();
    }
    // close() releases the cursor only when it succeeds; a failure leaves it to the guard.
    rs.p->close(&status);
    rs.p = nullptr;

    m_rows = std::move(rows);
    m_rowCount = rowCount;
    m_row = 0;
    m_active = true;
}

void FbDataSet::Close()
{
    m_active = false;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_rowCount = 0;
    m_row = 0;
}

void FbDataSet::releaseHandles()
{
    Close();
    FbStatementBase::releaseHandles();
}

bool FbDataSet::Locate(const QString& fieldName, const QString& value, Qt::CaseSensitivity cs)
{
    const FbField field = FieldByName(fieldName);
    const std::size_t saved = m_row;
    for (m_row = 0; m_row < m_rowCount; ++m_row)
        if (field.AsString().compare(value, cs) == 0)
            return true;
    m_row = saved;
    return false;
}

} // namespace fb
