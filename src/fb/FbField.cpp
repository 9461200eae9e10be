/*
 * Column lookup and typed reading of the current row. describeColumns records, for each output
 * column, its upper-cased alias, base type, scale, length and the offsets of its value and NULL
 * flag in one message. An FbField keeps only its source and column position, and it reads the cell
 * at those offsets in the source's current row at every access.
 */
#include "fb/FbField.h"

#include "fb/FbStatus.h"
#include "text/Cp1252.h"

using namespace Firebird;

namespace fb {

// Everything goes into locals first. Status throws at the failing call, so a failed description
// leaves the previous columns and row length in place.
void FbRowSource::describeColumns(IMessageMetadata* meta)
{
    detail::Status status;
    const unsigned count = meta->getCount(&status);
    std::vector<Column> columns(count);
    for (unsigned i = 0; i < count; ++i) {
        Column& c = columns[i];
        c.alias = QString::fromLatin1(meta->getAlias(&status, i)).toUpper();
        c.type = detail::baseType(meta->getType(&status, i));
        c.scale = meta->getScale(&status, i);
        c.length = meta->getLength(&status, i);
        c.offset = meta->getOffset(&status, i);
        c.nullOffset = meta->getNullOffset(&status, i);
    }
    const unsigned length = meta->getMessageLength(&status);
    m_columns = std::move(columns);
    m_rowLength = length;
}

int FbRowSource::FieldIndex(const QString& name) const
{
    // Aliases were upper-cased when described, so the match ignores case. With duplicate aliases
    // the first column wins.
    const QString upper = name.toUpper();
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].alias == upper)
            return static_cast<int>(i);
    return -1;
}

FbField FbRowSource::FieldByName(const QString& name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw FbError(QStringLiteral("Feld \"%1\" nicht gefunden.").arg(name));
    return FbField(this, index);
}

// ---------------------------------------------------------------------------------------

detail::Cell FbField::cell() const
{
    return detail::readCell(m_source->currentRow(), m_source->column(m_index));
}

QString FbField::FieldName() const
{
    return m_source->column(m_index).alias;
}

bool FbField::IsNull() const
{
    return cell().kind == detail::Cell::Null;
}

QString FbField::AsString() const
{
    return detail::cellString(cell());
}

QByteArray FbField::AsBytes() const
{
    // A text cell returns its raw bytes. Any other kind is turned to its string form and encoded
    // as Windows-1252.
    const detail::Cell c = cell();
    return c.kind == detail::Cell::Text ? c.text : text::toWindows1252(detail::cellString(c));
}

std::int32_t FbField::AsInteger() const
{
    return detail::cellInt32(cell(), FieldName());
}

std::int64_t FbField::AsInt64() const
{
    return detail::cellInt64(cell(), FieldName());
}

double FbField::AsFloat() const
{
    return detail::cellFloat(cell(), FieldName());
}

Currency FbField::AsCurrency() const
{
    return detail::cellCurrency(cell(), FieldName());
}

QDate FbField::AsDate() const
{
    return AsDateTime().date();
}

QDateTime FbField::AsDateTime() const
{
    return detail::cellDateTime(cell(), FieldName());
}

} // namespace fb
