#pragma once

#include "fb/FbField.h"
#include "fb/FbStatementBase.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace fb {

// A select statement whose rows are read completely when it is opened, so that no cursor
// stays open across commits.
class FbDataSet : public FbStatementBase, public FbRowSource
{
public:
    using FbStatementBase::FbStatementBase;

    // Told every thousand or so rows while a large result is read, for a caller that keeps
    // a window painted meanwhile.
    std::function<void()> OnFetchProgress;

    void Open();
    void Close();
    bool Active() const { return m_active; }

    void First() { m_row = 0; }
    void Next()
    {
        if (m_row < m_rowCount)
            ++m_row;
    }
    bool Eof() const { return m_row >= m_rowCount; }
    std::size_t RecordCount() const { return m_rowCount; }
    std::size_t RecNo() const { return m_row; }

    // Moves to the first row whose field equals the text; false (position unchanged) when
    // there is none.
    bool Locate(const QString& fieldName, const QString& value, Qt::CaseSensitivity cs = Qt::CaseSensitive);

    void releaseHandles() override;

private:
    // Prepares when due, runs the statement and reads all rows.
    void fetchAll();

    bool m_active = false;
};

// Opens a data set for one look at its rows and closes it when the scope ends, however it
// ends: a data set left open would hold its cursor into the transaction's next use.
class FbOpenedDataSet
{
public:
    explicit FbOpenedDataSet(FbDataSet& ds) : m_ds(ds) { m_ds.Open(); }
    ~FbOpenedDataSet() { m_ds.Close(); }
    FbOpenedDataSet(const FbOpenedDataSet&) = delete;
    FbOpenedDataSet& operator=(const FbOpenedDataSet&) = delete;

private:
    FbDataSet& m_ds;
};

} // namespace fb
