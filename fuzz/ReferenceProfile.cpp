/*
 * Reads profile text into an ordered list of sections, each holding key/value entries, and answers
 * lookups by walking those lists with case-insensitive name comparison. The constructor decodes
 * the bytes, keeps only header lines and key lines, and skips blank lines and ';' comments. A
 * section whose name repeats an earlier one in any letter case is still listed but collects no
 * entries. readString finds the first matching section and the first matching key in it. It caps
 * every result at host::ProfileFile::MaxValueLength.
 */
#include "ReferenceProfile.h"

#include "text/Cp1252.h"
#include "host/ProfileFile.h"

namespace fuzz {
namespace {

// Only spaces and tabs are stripped, at both ends; any other whitespace stays part of the text.
QStringView trimBlanks(QStringView s)
{
    while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
    return s;
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

ReferenceProfile::ReferenceProfile(const QByteArray& content)
{
    // Content starting with the UTF-8 byte order mark is decoded as UTF-8 without those three
    // bytes; all other content is decoded as Windows-1252.
    const QString text = content.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(content.sliced(3))
                                                            : text::fromWindows1252(content);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = trimBlanks(line);
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            // The name runs to the last ']', so "[a]b]" names section "a]b"; a '[' line without
            // ']' is skipped and leaves the current section in place.
            const qsizetype close = line.lastIndexOf(u']');
            if (close < 0)
                continue;
            const QString name = trimBlanks(line.sliced(1, close - 1)).toString();
            bool seen = false;
            for (const Section& s : m_sections)
                seen = seen || sameName(s.name, name);
            m_sections.append(Section{name, {}});
            // After a repeated header, key lines are dropped until the next new section.
            current = seen ? nullptr : &m_sections.back();
            continue;
        }
        // The key ends at the first '=', so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (current == nullptr || eq < 0)
            continue;
        QStringView value = trimBlanks(line.sliced(eq + 1));
        // One pair of matching quotes is removed: 'x' gives x, while "x' stays as written.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.sliced(1, value.size() - 2);
        current->entries.append(Entry{trimBlanks(line.first(eq)).toString(), value.toString()});
    }
}

QString ReferenceProfile::readString(const QString& section, const QString& key,
                                     const QString& defaultValue) const
{
    for (const Section& s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (const Entry& e : s.entries) {
            if (sameName(e.key, key))
                return e.value.left(host::ProfileFile::MaxValueLength);
        }
        // Only the first section with this name is searched, even if a later one repeats it.
        break;
    }
    QString fallback = defaultValue;
    // Only trailing spaces are removed from the default, not tabs: "ab  " gives "ab".
    while (fallback.endsWith(u' '))
        fallback.chop(1);
    return fallback.left(host::ProfileFile::MaxValueLength);
}

} // namespace fuzz
