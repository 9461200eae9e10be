/*
 * Converts between the tool's parameter values and the binary layout of Firebird message buffers,
 * and turns fetched columns into Qt and numeric types. A parameter either goes to the server as
 * text (sendsAsText, paramText) or is written in the described column type at the column's scale
 * (writeNumber). A fetched row becomes a Cell through readCell, which records the value's kind and
 * raw value without interpreting it. The cell functions then turn a Cell into a string, integer,
 * double, currency or date-time, each giving a null cell its zero or empty value. Every failed
 * conversion or range violation throws FbError.
 */
#include "fb/FbValueConvert.h"

#include "fb/FbError.h"
#include "text/Cp1252.h"

#include <firebird/Interface.h>

#include <cmath>
#include <cstring>

namespace fb::detail {

namespace {

// Returns v unchanged when lo <= v <= hi and throws otherwise; with the int16 bounds used for
// SQL_SHORT, 40000 throws while -32768 passes.
std::int64_t checkedRange(std::int64_t v, std::int64_t lo, std::int64_t hi)
{
    if (v < lo || v > hi)
        throw FbError(
            QStringLiteral("Arithmetischer Überlauf: der Wert %1 passt nicht in den Parameter.").arg(v));
    return v;
}

// Copies the bytes of v in host byte order, with no alignment required of dst.
template <class T> void store(unsigned char* dst, T v)
{
    std::memcpy(dst, &v, sizeof v);
}

// Message buffers carry no alignment guarantee for their fields.
template <class T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Scale is the server's negative power of ten and decimals its positive count: a column of scale
// -2 holding 12345 gives decimals 2, read as 123.45.
void setExact(Cell& cell, std::int64_t v, int scale)
{
    cell.kind = Cell::Exact;
    cell.exact = v;
    cell.decimals = -scale;
}

void setApprox(Cell& cell, double v)
{
    cell.kind = Cell::Approx;
    cell.approx = v;
}

// Firebird counts days from 1858-11-17, the start of the modified Julian day.
QDate toQDate(std::int32_t days)
{
    // Day 0 here is Julian day 2400001, so adding that offset turns Firebird's day count into the
    // Qt Julian day number.
    return QDate::fromJulianDay(static_cast<qint64>(days) + 2400001);
}

// Dividing by ten gives milliseconds and drops the last digit: 36000005 fractions become 3600000
// ms, 01:00:00.000.
QTime toQTime(std::uint32_t fractions)
{
    // Ten-thousandths of a second since midnight.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(fractions / 10));
}

// Never returns, because conversionError always throws, so a value-returning switch may end with
// it.
[[noreturn]] void notANumber(const QString& field)
{
    conversionError(QStringLiteral("Feld %1 ist keine Zahl").arg(field));
}

} // namespace

// Throws FbError with the text prefixed; every failed conversion in this file ends here.
void conversionError(const QString& what)
{
    throw FbError(QStringLiteral("Konvertierungsfehler: %1").arg(what));
}

// ---------------------------------------------------------------------------------------

bool isTextLike(unsigned type)
{
    // Types for which a non-null parameter is handed over as text and left to the server to
    // convert, dates, times, blobs and SQL_NULL included.
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_BLOB:
    case SQL_NULL:
        return true;
    default:
        return false;
    }
}

bool sendsAsText(const FbParam& p, unsigned describedType)
{
    // A string parameter always goes as text, whatever the described type; any other kind only
    // when it is not null and the described type is text-like, so a null parameter of a text-like
    // type is not sent as text.
    return p.kind() == FbParam::Kind::String || (!p.IsNull() && isTextLike(describedType));
}

QByteArray paramText(const FbParam& p)
{
    switch (p.kind()) {
    case FbParam::Kind::String:
        return p.bytes();
    case FbParam::Kind::Integer:
        return QByteArray::number(static_cast<qlonglong>(p.integer()));
    case FbParam::Kind::Currency:
        // Currency holds a scaled integer, rendered by scaledText with Currency::Scale decimals.
        return scaledText(p.integer(), Currency::Scale).toLatin1();
    case FbParam::Kind::Float:
        // Seventeen significant digits are enough for the text to read back as the same double.
        return QByteArray::number(p.number(), 'g', 17);
    case FbParam::Kind::Null:
        break;
    }
    // A null parameter yields an empty array.
    return {};
}

void writeNumber(const FbParam& p, unsigned type, int scale, unsigned char* dst)
{
    // Exact integer columns get the value rescaled to the column's decimals; floating and boolean
    // columns get a double.
    const int decimals = -scale;
    auto exact = [&]() -> std::int64_t {
        switch (p.kind()) {
        case FbParam::Kind::Integer:
            return rescale(p.integer(), 0, decimals);
        case FbParam::Kind::Currency:
            return rescale(p.integer(), Currency::Scale, decimals);
        case FbParam::Kind::Float:
            return scaleDouble(p.number(), decimals);
        default:
            conversionError(QStringLiteral("kein Zahlenwert"));
        }
    };
    auto approx = [&]() -> double {
        switch (p.kind()) {
        case FbParam::Kind::Integer:
            return static_cast<double>(p.integer());
        case FbParam::Kind::Currency:
            return Currency{p.integer()}.toDouble();
        case FbParam::Kind::Float:
            return p.number();
        default:
            conversionError(QStringLiteral("kein Zahlenwert"));
        }
    };
    switch (type) {
    case SQL_SHORT:
        // Narrow integer columns are range-checked after scaling, so 400.00 into a SMALLINT of
        // scale -2 (40000) overflows.
        store(dst, static_cast<std::int16_t>(checkedRange(exact(), INT16_MIN, INT16_MAX)));
        break;
    case SQL_LONG:
        store(dst, static_cast<std::int32_t>(checkedRange(exact(), INT32_MIN, INT32_MAX)));
        break;
    case SQL_INT64:
        // The 64-bit column takes the scaled value without a further range check.
        store(dst, exact());
        break;
    case SQL_FLOAT:
        store(dst, static_cast<float>(approx()));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store(dst, approx());
        break;
    // Any nonzero number, a fraction such as 0.5 included, stores 1.
    case SQL_BOOLEAN:
        *dst = approx() != 0 ? 1 : 0;
        break;
    // Any other described type, text-like ones included, is refused here.
    default:
        conversionError(QStringLiteral("Parametertyp %1 wird nicht unterstützt").arg(type));
    }
}

// ---------------------------------------------------------------------------------------

Cell readCell(const unsigned char* row, const FbColumn& c)
{
    // The Cell as constructed is what a missing row or a set null indicator returns.
    Cell cell;
    // The null indicator is a 16-bit field at nullOffset; any nonzero value means null.
    if (!row || load<std::int16_t>(row + c.nullOffset) != 0)
        return cell;
    const unsigned char* p = row + c.offset;
    switch (c.type) {
    case SQL_TEXT: {
        // Exactly c.length bytes are taken, and since trailing blanks are removed, a value of only
        // blanks becomes empty.
        QByteArray t(reinterpret_cast<const char*>(p), static_cast<qsizetype>(c.length));
        // Fixed-length text comes padded with blanks; the padding is not part of the value.
        while (!t.isEmpty() && t.back() == ' ')
            t.chop(1);
        cell.kind = Cell::Text;
        cell.text = t;
        break;
    }
    case SQL_VARYING:
        cell.kind = Cell::Text;
        // A varying field starts with its 16-bit byte count, and the text follows at offset 2.
        cell.text = QByteArray(reinterpret_cast<const char*>(p + 2), load<std::uint16_t>(p));
        break;
    case SQL_SHORT:
        setExact(cell, load<std::int16_t>(p), c.scale);
        break;
    case SQL_LONG:
        setExact(cell, load<std::int32_t>(p), c.scale);
        break;
    case SQL_INT64:
        setExact(cell, load<std::int64_t>(p), c.scale);
        break;
    case SQL_FLOAT:
        setApprox(cell, load<float>(p));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        setApprox(cell, load<double>(p));
        break;
    case SQL_TYPE_DATE:
        cell.kind = Cell::Date;
        cell.date = load<std::int32_t>(p);
        break;
    case SQL_TYPE_TIME:
        cell.kind = Cell::Time;
        cell.time = load<std::uint32_t>(p);
        break;
    case SQL_TIMESTAMP:
        cell.kind = Cell::Timestamp;
        cell.date = load<std::int32_t>(p);
        // A timestamp is the date word followed at offset 4 by the time of day in ten-thousandths.
        cell.time = load<std::uint32_t>(p + 4);
        break;
    case SQL_BOOLEAN:
        cell.kind = Cell::Bool;
        // Only zero reads as false; exact holds 0 or 1.
        cell.exact = *p ? 1 : 0;
        break;
    default:
        // An unhandled type throws rather than yielding a null cell, on the first row where that
        // column is not null.
        throw FbError(QStringLiteral("Feldtyp %1 wird nicht unterstützt.").arg(c.type));
    }
    return cell;
}

QString cellString(const Cell& c)
{
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Text:
        // Text bytes are decoded as Windows-1252.
        return text::fromWindows1252(c.text);
    case Cell::Exact:
        return scaledText(c.exact, c.decimals);
    case Cell::Approx:
        // Fifteen significant digits, so 0.1 prints as 0.1 rather than the longer expansion of its
        // binary value.
        return QString::number(c.approx, 'g', 15);
    case Cell::Date:
        return toQDate(c.date).toString(Qt::ISODate);
    case Cell::Time:
        return toQTime(c.time).toString(Qt::ISODate);
    case Cell::Timestamp:
        return QDateTime(toQDate(c.date), toQTime(c.time)).toString(Qt::ISODate);
    case Cell::Bool:
        // Booleans print as the words True and False.
        return c.exact ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

std::int64_t cellInt64(const Cell& c, const QString& field)
{
    switch (c.kind) {
    case Cell::Null:
        return 0;
    case Cell::Exact:
    case Cell::Bool:
        // A value with decimals is brought to zero decimals by rescale; with none it is returned
        // directly.
        return c.decimals > 0 ? rescale(c.exact, c.decimals, 0) : c.exact;
    case Cell::Approx:
        // NaN, infinities and magnitudes from 9.2e18 up, just under the int64 limit of about
        // 9.22e18, are rejected before llround could overflow; 2.5 rounds to 3.
        if (!std::isfinite(c.approx) || std::fabs(c.approx) >= 9.2e18)
            conversionError(QStringLiteral("%1 ist keine gültige Ganzzahl").arg(c.approx));
        return std::llround(c.approx);
    case Cell::Text: {
        bool ok = false;
        // Surrounding white space is ignored; other text that is not an integer, such as 1.5,
        // fails.
        const qlonglong v = text::fromWindows1252(c.text).trimmed().toLongLong(&ok);
        if (!ok)
            conversionError(
                QStringLiteral("'%1' ist keine gültige Ganzzahl").arg(text::fromWindows1252(c.text)));
        return v;
    }
    default:
        // Date, time and timestamp cells are no numbers.
        notANumber(field);
    }
}

std::int32_t cellInt32(const Cell& c, const QString& field)
{
    // Converted through the 64-bit path first, then rejected when the result does not fit 32 bits.
    return static_cast<std::int32_t>(checkedRange(cellInt64(c, field), INT32_MIN, INT32_MAX));
}

double cellFloat(const Cell& c, const QString& field)
{
    switch (c.kind) {
    case Cell::Null:
        return 0;
    case Cell::Exact:
    case Cell::Bool:
        // 12345 with 2 decimals gives 123.45.
        return static_cast<double>(c.exact) / std::pow(10.0, c.decimals);
    case Cell::Approx:
        return c.approx;
    case Cell::Text: {
        QString t = text::fromWindows1252(c.text).trimmed();
        // A decimal comma is accepted: "1,5" reads as 1.5.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            conversionError(QStringLiteral("'%1' ist keine gültige Gleitkommazahl").arg(t));
        return v;
    }
    default:
        notANumber(field);
    }
}

Currency cellCurrency(const Cell& c, const QString& field)
{
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Exact:
    case Cell::Bool:
        // Rescaled from the cell's decimals to the currency's fixed number of decimals.
        return Currency{rescale(c.exact, c.decimals, Currency::Scale)};
    case Cell::Approx:
        return Currency::fromDouble(c.approx);
    case Cell::Text: {
        std::int64_t v = 0;
        // Parsed directly to Currency::Scale decimals by parseScaled.
        if (!parseScaled(text::fromWindows1252(c.text), Currency::Scale, v))
            conversionError(
                QStringLiteral("'%1' ist kein gültiger Betrag").arg(text::fromWindows1252(c.text)));
        return Currency{v};
    }
    default:
        notANumber(field);
    }
}

QDateTime cellDateTime(const Cell& c, const QString& field)
{
    switch (c.kind) {
    case Cell::Null:
        return {};
    case Cell::Date:
        // A date alone is taken as midnight.
        return QDateTime(toQDate(c.date), QTime(0, 0));
    case Cell::Timestamp:
        return QDateTime(toQDate(c.date), toQTime(c.time));
    case Cell::Text: {
        const QString t = text::fromWindows1252(c.text).trimmed();
        // A full ISO date-time is tried first, then a bare ISO date at midnight; any other text
        // throws.
        QDateTime d = QDateTime::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        if (!d.isValid())
            conversionError(QStringLiteral("'%1' ist kein gültiges Datum").arg(t));
        return d;
    }
    default:
        // Time cells and numbers are not dates.
        conversionError(QStringLiteral("Feld %1 ist kein Datum").arg(field));
    }
}

} // namespace fb::detail
