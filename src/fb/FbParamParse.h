#pragma once

#include <QString>

#include <vector>

namespace fb {

// The named parameters of a statement text: ":name" becomes "?" and each position keeps
// the name. String literals, quoted identifiers and comments are left alone. In an
// "execute block" only the input list takes parameters: after the "as" that ends its head,
// a colon names one of the block's own variables, which the server must see as written.
struct ParsedSql
{
    QString sql;                // with "?" in place of each parameter
    std::vector<QString> names; // upper-cased name of each "?" in order
};
ParsedSql parseNamedParams(const QString& sql);

} // namespace fb
