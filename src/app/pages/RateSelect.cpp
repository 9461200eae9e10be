// "Nach Satz auswählen …": the rule that picks articles by the slots they hold.

#include "app/pages/ArticlesPage.h"

#include "app/pages/PageHost.h"
#include "app/pages/RateSelectDialog.h"
#include "widgets/ActionButton.h"
#include "widgets/ArticleGrid.h"
#include "win/Guarded.h"

#include <QAction>
#include <QGroupBox>
#include <QToolButton>

namespace app {

namespace {

const QString SelectByRateCaption = QStringLiteral("Nach Satz auswählen …");

} // namespace

void TArticlesPage::CreateRateSelect()
{
    actSelectByRate = new QAction(SelectByRateCaption, this);
    actSelectByRate->setObjectName(QStringLiteral("actSelectByRate"));
    connect(actSelectByRate, &QAction::triggered, this, [this] { win::Guarded([this] { actSelectByRateExecute(); }); });
    actSelectByRate->setEnabled(false);
    // At the foot of the available articles, right-aligned with their list, where the rule
    // takes its articles from.
    btnSelectByRate = widgets::ActionButton(grpVorhandeneArtikel, "btnSelectByRate", actSelectByRate,
                                            QRect(331, 525, 180, 41), SelectByRateCaption);
    btnSelectByRate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    GiveShortcut(actSelectByRate, {QKeySequence(Qt::CTRL | Qt::Key_R)}, QStringLiteral("Strg+R"), this,
                 SelectByRateCaption);
}

void TArticlesPage::actSelectByRateExecute()
{
    if (!actSelectByRate->isEnabled())
        return;
    TRateSelectDialog dialog(window(), m_articles.vdseArticles, &m_articles.dsoVatRares, m_articles.LongGroupNames());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // As "Auswählen" after ticking: ticks that a search hides stay ticked in both lists.
    KeepHiddenTicks([this, rule = dialog.Rule()] {
        m_articles.vdseArticles.SelectMatching(rule);
        // A side the rule takes any slot of is not what the technician chose to change: it
        // starts "(unverändert)", so that a save changes only the side the rule named.
        if (!rule.imhaus)
            m_articles.dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, std::nullopt);
        if (!rule.ausserhaus)
            m_articles.dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, std::nullopt);
    });
}

} // namespace app
