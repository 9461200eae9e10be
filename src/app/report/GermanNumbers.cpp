/*
 * Formats counts, decimals and rates through one German locale built once, so the output is the
 * same under any process locale.
 */
#include "app/report/GermanNumbers.h"

#include <QLocale>

namespace app::report {

namespace {

const QLocale& German()
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

} // namespace

QString GermanCount(std::size_t n)
{
    return German().toString(static_cast<qulonglong>(n));
}

QString GermanDecimal(double value)
{
    // This is a copy, so counts keep their group separator in the shared locale.
    QLocale plain = German();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', 2);
}

QString GermanRate(double rate)
{
    return GermanDecimal(rate) + QStringLiteral(" %");
}

} // namespace app::report
