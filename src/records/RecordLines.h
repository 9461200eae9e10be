#pragma once

// The line format of the files the tool keeps for itself (the journal, the plans): one
// record per line, fields separated by tabs, a field's own tab, line break or percent sign
// written as %09, %0A, %0D or %25, so that a person can read them and a cut line is seen.

#include "vat/VatTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// The fields joined into one line's text, without its line break.
QByteArray JoinFields(const QStringList& fields);
// The fields of one line's text.
QStringList SplitFields(const QByteArray& line);

// A whole line with its line break, sealed by a checksum of its text, so that a changed
// character or a line cut short is seen when it is read.
QByteArray SealedLine(const QStringList& fields);
// The fields of a sealed line (without its line break), or nothing when its checksum does
// not match.
std::optional<QStringList> OpenSealedLine(const QByteArray& line);

// A slot number as a field: "-" for none.
QString SlotText(const vat::TSlotNumber& n);
bool ParseSlot(const QString& s, vat::TSlotNumber& out);
// A rate as a field, exact to the last bit of the double.
QString RateText(double r);

// Reads the numbers in a line's fields. A field that holds none marks the line bad, so
// that a record is read field by field and checked once at its end.
class TFieldReader
{
public:
    int Int(const QString& s);
    double Rate(const QString& s);
    vat::TSlotNumber Slot(const QString& s);
    void Require(bool condition) { m_ok = m_ok && condition; }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = true;
};

// Makes a file's new name, or its removal, in `directory` survive a crash.
void SyncDirectory(const QString& directory);

} // namespace records
