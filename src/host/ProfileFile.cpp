/*
 * Reads an INI-style profile into a map from case-folded section names to their entries in file
 * order, and answers lookups by the rules the header lists. load and parse both clear the map
 * first, so each call replaces what an earlier one read. parse decodes the bytes, walks the lines
 * and files each key line under the section it follows. readString and keys find a section by the
 * same folded key parse stored, then compare keys case-insensitively among its entries.
 */
#include "host/ProfileFile.h"

#include "text/Cp1252.h"

#include <QFile>

namespace host {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs count: QString::trimmed() would also eat characters
// such as U+00A0 that Windows keeps.
QStringView trimBlanks(QStringView s)
{
    // Scans inward from both ends; a line of only blanks gives an empty view.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

QStringView unquote(QStringView value)
{
    // Both ends must carry the same quote character: 'a" keeps its quotes, and a lone quote mark
    // stays as it is.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Two names are equal under QString::compare(..., Qt::CaseInsensitive) exactly
// when their keys are equal: this folds the same units the same way, a low
// surrogate together with the unit before it.
std::u32string foldedKey(QStringView name)
{
    std::u32string key;
    key.reserve(name.size());
    char32_t last = 0;
    for (const QChar c : name) {
        char32_t unit = c.unicode();
        // The high unit of a pair was already added on its own; the low unit is replaced by the
        // full code point before folding.
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(last))
            unit = QChar::surrogateToUcs4(char16_t(last), char16_t(unit));
        last = c.unicode();
        key.push_back(QChar::toCaseFolded(unit));
    }
    return key;
}

QString decode(const QByteArray& content)
{
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    // The mark itself is not part of the text; without it, even UTF-8 content is decoded as
    // Windows-1252.
    if (content.startsWith(utf8Bom))
        return QString::fromUtf8(content.constData() + utf8Bom.size(), content.size() - utf8Bom.size());
    return text::fromWindows1252(content);
}

} // namespace

bool ProfileFile::load(const QString& path)
{
    // Cleared before opening, so a file that cannot be opened leaves no sections from an earlier
    // load.
    m_sections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void ProfileFile::parse(const QByteArray& content)
{
    m_sections.clear();
    const QString text = decode(content);

    QList<Entry>* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // CRLF line ends are handled as well as LF.
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = trimBlanks(line);
        if (line.isEmpty() || line.front() == u';')
            continue;

        if (line.front() == u'[') {
            // The last ']' ends the name, so "[a]b]" names section a]b; a line with '[' but no ']'
            // is skipped and keeps the current section.
            const qsizetype close = line.lastIndexOf(u']');
            if (close < 0)
                continue;
            // try_emplace leaves an existing section untouched and reports whether it added one.
            const auto [section, added] =
                m_sections.try_emplace(foldedKey(trimBlanks(line.mid(1, close - 1))));
            // Lines of a repeated section are unreachable, see the header.
            current = added ? &section->second : nullptr;
            continue;
        }

        if (current == nullptr)
            continue;
        // Only the first '=' splits, so in "a=b=c" the key is a and the value b=c.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        current->append(Entry{trimBlanks(line.first(eq)).toString(),
                              unquote(trimBlanks(line.sliced(eq + 1))).toString()});
    }
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto found = m_sections.find(foldedKey(section));
    if (found != m_sections.end()) {
        for (const Entry& e : found->second) {
            // The first matching key in file order wins, as parse keeps duplicates in order.
            if (QString::compare(e.key, key, Qt::CaseInsensitive) == 0)
                return e.value.left(MaxValueLength);
        }
    }
    QStringView fallback(defaultValue);
    // Only spaces are dropped from the default, not tabs.
    while (!fallback.isEmpty() && fallback.back() == u' ')
        fallback.chop(1);
    return fallback.left(MaxValueLength).toString();
}

QStringList ProfileFile::keys(const QString& section) const
{
    QStringList names;
    const auto found = m_sections.find(foldedKey(section));
    if (found == m_sections.end())
        return names;
    for (const Entry& e : found->second)
        if (!names.contains(e.key, Qt::CaseInsensitive))
            names.append(e.key);
    return names;
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& fileName)
{
    ProfileFile file;
    // A failed load is ignored: the empty object then returns the default.
    file.load(fileName);
    return file.readString(section, key, defaultValue);
}

} // namespace host
