#include "records/PlanStore.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using records::TPlan;
using records::TPlanStore;

// Plans due at the same minute run in the order they were made, whatever order the
// directory lists their files in: a plan made later to correct an earlier one comes last.
TEST(PlanStore, PlansOfOneMinuteComeInTheOrderTheyWereMade)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");
    const QDateTime due(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList made;
    {
        TPlanStore store(dir.path(), key);
        for (int n = 0; n < 12; ++n) {
            // An id tells the millisecond of its making; people make plans further apart.
            QThread::msleep(2);
            TPlan plan;
            plan.id = TPlanStore::NewId();
            plan.due = n == 5 ? due.addSecs(-60) : due;
            plan.kind = records::TPageKind::General;
            plan.station = QStringLiteral("KASSE2");
            plan.rateSlots.push_back({1, 7, 19.0 + n});
            ASSERT_TRUE(store.Save(plan)) << store.WriteFailure().toStdString();
            if (n != 5)
                made << plan.id;
        }
    }
    TPlanStore store(dir.path(), key);
    const std::vector<TPlan> plans = store.Plans();
    ASSERT_EQ(plans.size(), 12u);
    EXPECT_EQ(plans.front().due, due.addSecs(-60));
    QStringList listed;
    for (std::size_t i = 1; i < plans.size(); ++i)
        listed << plans[i].id;
    EXPECT_EQ(listed, made);
}
