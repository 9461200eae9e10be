// What a timer's run found wrong with the journal and did about it (set it aside) is told by
// the window, once, although the run, not the window, read it.

#include "AppHarness.h"
#include "WindowControls.h"
#include "app/MainForm.h"
#include "data/MainData.h"
#include "records/Journal.h"
#include "records/RecordLines.h"
#include "win/MessageDlg.h"

#include <QFile>
#include <QTabWidget>
#include <QTest>

using namespace testsupport;

class TestJournalNotice : public QObject
{
    Q_OBJECT
private slots:
    void journalSetAsideByATimersRunIsToldOnce();
};

void TestJournalNotice::journalSetAsideByATimersRunIsToldOnce()
{
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    h.writeIni();
    h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(h.window()->EditMode());
    const QString key = testsupport::session()->JournalKey();
    const QString file = testsupport::session()->Journal().FileName();
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(records::SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("9"), key}));
    }
    {
        // The timer's run: it finds the head damaged and sets the file aside.
        records::TJournal timer(records::TJournal::DefaultDirectory(), key);
        timer.Load();
        QVERIFY(timer.Notice().contains(QStringLiteral("wurde beiseitegelegt")));
    }
    QVERIFY(!QFile::exists(file));

    win::clearShownMessages();
    win::setAnswerAllWith(win::MsgResult::Ok);
    auto told = [] {
        int n = 0;
        for (const win::ShownMessage& m : win::shownMessages())
            n += m.text.contains(QStringLiteral("unbekannten Format (Version 9) und wurde beiseitegelegt"));
        return n;
    };
    // The window looks at the journal again on each page it shows.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(h.window(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::qWait(50);
    }
    win::setAnswerAllWith(std::nullopt);
    QCOMPARE(told(), 1);
}

QTEST_MAIN(TestJournalNotice)
#include "test_journal_notice.moc"
