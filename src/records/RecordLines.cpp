#include "records/RecordLines.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace records {

namespace {

QByteArray Checksum(const QByteArray& payload)
{
    return QByteArray::number(qChecksum(payload), 16).rightJustified(4, '0');
}

QString Escape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '%':
            out += QStringLiteral("%25");
            break;
        case '\t':
            out += QStringLiteral("%09");
            break;
        case '\n':
            out += QStringLiteral("%0A");
            break;
        case '\r':
            out += QStringLiteral("%0D");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString Unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('%') && i + 2 < s.size()) {
            bool ok = false;
            const int code = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

QByteArray SealedLine(const QStringList& fields)
{
    const QByteArray payload = JoinFields(fields);
    return payload + '\t' + Checksum(payload) + '\n';
}

std::optional<QStringList> OpenSealedLine(const QByteArray& line)
{
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab < 0)
        return std::nullopt;
    const QByteArray payload = line.left(tab);
    if (line.mid(tab + 1) != Checksum(payload))
        return std::nullopt;
    return SplitFields(payload);
}

QByteArray JoinFields(const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& f : fields)
        escaped << Escape(f);
    return escaped.join(QLatin1Char('\t')).toUtf8();
}

QStringList SplitFields(const QByteArray& line)
{
    QStringList fields;
    for (const QString& f : QString::fromUtf8(line).split(QLatin1Char('\t')))
        fields << Unescape(f);
    return fields;
}

QString SlotText(const vat::TSlotNumber& n)
{
    return n ? QString::number(*n) : QStringLiteral("-");
}

bool ParseSlot(const QString& s, vat::TSlotNumber& out)
{
    if (s == QLatin1String("-")) {
        out.reset();
        return true;
    }
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}

int TFieldReader::Int(const QString& s)
{
    bool good = false;
    const int v = s.toInt(&good);
    Require(good);
    return v;
}

double TFieldReader::Rate(const QString& s)
{
    bool good = false;
    const double v = s.toDouble(&good);
    Require(good);
    return v;
}

vat::TSlotNumber TFieldReader::Slot(const QString& s)
{
    vat::TSlotNumber n;
    Require(ParseSlot(s, n));
    return n;
}

QString RateText(double r)
{
    return QString::number(r, 'g', 17);
}

void SyncDirectory(const QString& directory)
{
    const int dir = ::open(QFile::encodeName(directory).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace records
