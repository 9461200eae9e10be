#pragma once

#include "fb/Currency.h"
#include "fb/FbValueConvert.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Firebird {
class IMessageMetadata;
}

namespace fb {

class FbRowSource;

// Read access to one column of the current row of a dataset or of the row a statement
// returned. Without a current row it reads as empty text or 0; so does NULL.
class FbField
{
public:
    FbField(const FbRowSource* source, int index) : m_source(source), m_index(index) {}
    QString FieldName() const;
    bool IsNull() const;
    QString AsString() const;
    // The stored bytes of a text field, without conversion.
    QByteArray AsBytes() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;

private:
    detail::Cell cell() const;

    const FbRowSource* m_source;
    int m_index;
};

// The rows a statement delivered, as output messages stored one after another, and where
// each column lies in them. A field reads the current row anew at every access, so a field
// taken once follows the position and later executions.
class FbRowSource
{
public:
    using Column = FbColumn;

    FbField FieldByName(const QString& name) const; // throws FbError when missing
    int FieldIndex(const QString& name) const;      // -1 when missing
    int FieldCount() const { return static_cast<int>(m_columns.size()); }
    const Column& column(int index) const { return m_columns[static_cast<std::size_t>(index)]; }

    // The current row's message, or nullptr without a current row.
    const unsigned char* currentRow() const
    {
        return m_row < m_rowCount ? m_rows.data() + m_row * m_rowLength : nullptr;
    }

protected:
    FbRowSource() = default;
    ~FbRowSource() = default;
    FbRowSource(const FbRowSource&) = delete;
    FbRowSource& operator=(const FbRowSource&) = delete;

    // Takes the columns and the message length from the output metadata.
    void describeColumns(Firebird::IMessageMetadata* meta);

    std::vector<Column> m_columns;
    std::vector<unsigned char> m_rows;
    std::size_t m_rowLength = 0;
    std::size_t m_rowCount = 0;
    std::size_t m_row = 0;
};

} // namespace fb
