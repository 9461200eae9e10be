#include "records/PlanRule.h"

#include "vat/ProtocolText.h"

namespace records {

QString PlanRuleText(const TPlanRule& rule)
{
    QStringList sides;
    auto side = [&sides](const QString& name, const TPlanRule::Side& s) {
        if (!s.to)
            return;
        const QString from = s.from ? vat::FormatRatePercent(s.fromRate) : QStringLiteral("(beliebig)");
        sides << name + QLatin1Char(' ') + from + QStringLiteral(" → ") + vat::FormatRatePercent(s.toRate);
    };
    side(QStringLiteral("im Haus"), rule.inHouse);
    side(QStringLiteral("außer Haus"), rule.outOfHouse);
    return QStringLiteral("Artikel ") + sides.join(QStringLiteral(", "));
}

} // namespace records
