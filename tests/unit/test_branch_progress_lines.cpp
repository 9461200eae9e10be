#include "app/pages/BranchProgressLines.h"

#include <QLocale>

#include <gtest/gtest.h>

using data::TBranchState;

// One line per branch in the order given, each changed on its own, whatever order the
// branches move in; a branch's count is told only while it works.
TEST(BranchProgressLines, KeepOneLinePerBranchInTheOrderGiven)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    app::TBranchProgressLines lines({QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("West")});
    EXPECT_EQ(lines.Text(), QStringLiteral("Nord: wartet\nSüd: wartet\nWest: wartet"));

    lines.SetState(2, TBranchState::Opening);
    lines.SetState(1, TBranchState::Working, 1234);
    lines.SetState(0, TBranchState::Working);
    EXPECT_EQ(lines.Text(), QStringLiteral("Nord: in Arbeit …\nSüd: in Arbeit, 1.234 geschrieben …\n"
                                           "West: wird geöffnet …"));

    lines.SetEnd(1, QStringLiteral("geschrieben (1.300)"));
    lines.SetState(2, TBranchState::LeftBehind);
    lines.SetState(3, TBranchState::Done); // no such branch: nothing changes
    lines.SetState(-1, TBranchState::Done);
    EXPECT_EQ(lines.Text(), QStringLiteral("Nord: in Arbeit …\nSüd: geschrieben (1.300)\n"
                                           "West: keine Antwort, aufgegeben"));
    QLocale::setDefault(QLocale::c());
}
