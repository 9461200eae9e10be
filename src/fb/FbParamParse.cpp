/*
 * Rewrites statement text for positional parameters in one left-to-right pass. Quoted text and
 * comments are copied whole, so a colon inside them is kept. Elsewhere ":name" turns into "?" and
 * its upper-cased name is recorded. In an execute block the pass stops at the first "as" outside
 * parentheses and appends the remainder unchanged.
 */
#include "fb/FbParamParse.h"

#include <QStringList>

namespace fb {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    // "$" may follow a name's first character but never begin a name.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isExecuteBlock(const QString& sql)
{
    // Only the first two words count, compared without case, after runs of whitespace collapse to
    // single spaces.
    const QStringList words = sql.simplified().section(QLatin1Char(' '), 0, 1).split(QLatin1Char(' '));
    return words.size() == 2 && words[0].compare(QLatin1String("execute"), Qt::CaseInsensitive) == 0 &&
           words[1].compare(QLatin1String("block"), Qt::CaseInsensitive) == 0;
}

} // namespace

ParsedSql parseNamedParams(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Where the head of an execute block ends, the rest goes to the server unchanged.
    const bool block = isExecuteBlock(sql);
    int depth = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text: a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote runs to the end of the text, which is copied as it is.
            const qsizetype end = j < n ? j + 1 : n;
            out.sql += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The newline itself is left for the next pass.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j;
            out.sql += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // Example: "id = :Id or p = :id" becomes "id = ? or p = ?" with names ID, ID. A
            // repeated name takes one entry per place.
            out.names.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql += QLatin1Char('?');
            i = j;
        } else if (block && isNameStart(c) && (i == 0 || !isNamePart(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i);
            // Depth counts only parentheses outside quotes and comments, so an "as" inside the
            // input list, as in a cast, does not end the head. Only whole words match, so "alias"
            // is not taken for "as".
            if (depth == 0 && word.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0) {
                out.sql += sql.mid(i);
                break;
            }
            out.sql += word;
            i = j;
        } else {
            depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace fb
