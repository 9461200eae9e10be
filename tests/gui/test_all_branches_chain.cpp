// "Alle Filialen" over a chain whose branches differ: a rate of its own, tills connected,
// one port closed and one server that holds the line.

#include "AppHarness.h"
#include "BranchChain.h"
#include "app/ErrorReport.h"
#include "app/pages/AllBranches.h"
#include "win/Guarded.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using testsupport::BranchChain;

namespace {
QString cell(app::TAllBranchesDialog& d, int row, int column)
{
    const QTableWidgetItem* item = d.grdBranches->item(row, column);
    return item ? item->text() : QString();
}
} // namespace

class TestAllBranchesChain : public QObject
{
    Q_OBJECT
private slots:
    void showsEachBranchAsItIsAndMarksTheHeldOneWithinTheBound();
    void namesASecondEntryOfOneDatabaseAfterTheFirst();
};

void TestAllBranchesChain::showsEachBranchAsItIsAndMarksTheHeldOneWithinTheBound()
{
    BranchChain chain;
    const QStringList names{QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("Ost"),
                            QStringLiteral("West")};
    chain.writeIni(names);
    chain.connectTills({QStringLiteral("Kasse7.exe"), QStringLiteral("Kasse8.exe")});

    app::TAllBranchesDialog d(chain.process(), names);
    d.WaitMs = 1500;
    int ticks = 0;
    QTimer alive;
    connect(&alive, &QTimer::timeout, [&ticks] { ++ticks; });
    alive.start(100);
    d.ReadAll();
    QCOMPARE(d.prgBranches->value(), 4);
    QCOMPARE(cell(d, 0, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 0, 4), QStringLiteral("7,00 %"));
    QCOMPARE(cell(d, 0, 10), QStringLiteral("2"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 1, 4), QStringLiteral("5,00 %"));
    QCOMPARE(cell(d, 1, 10), QStringLiteral("0"));
    QVERIFY2(cell(d, 2, 1).startsWith(QStringLiteral("nicht erreichbar: ")), qPrintable(cell(d, 2, 1)));
    QCOMPARE(cell(d, 3, 1), QStringLiteral("nicht erreichbar: keine Antwort innerhalb von 2 Sekunden"));
    QVERIFY2(ticks >= 10, "the window's events stopped while a branch did not answer");
    QVERIFY(d.btnClose->isEnabled());
}

// A second name with Nord's spelling is named after Nord without being read; Süd is read
// as always.
void TestAllBranchesChain::namesASecondEntryOfOneDatabaseAfterTheFirst()
{
    BranchChain chain;
    const QStringList entries{QStringLiteral("Nord"), QStringLiteral("Süd"),
                              QStringLiteral("Nord zwei=Nord")};
    chain.writeIni(entries);
    app::TAllBranchesDialog d(chain.process(),
                              {QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("Nord zwei")});
    d.ReadAll();
    QCOMPARE(cell(d, 0, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 2, 1), QStringLiteral("gleiche Datenbank wie Nord"));
    QCOMPARE(cell(d, 2, 4), QString());
    QCOMPARE(d.prgBranches->value(), 3);
}

int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    testsupport::PrepareGuiTestApplication();
    TestAllBranchesChain test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_all_branches_chain.moc"
