/*
 * Tests win::MessageDlg and the error reporting built on it, against real QMessageBox windows and
 * against queued answers that replace the box. BoxProbe runs a 5 ms timer that keeps firing inside
 * the box's own modal loop. Each time it finds a visible modal box, it records what the box shows
 * into an Observation, then hands the box to a test-supplied action that answers it. Data-driven
 * slots pair each kind and button set with an expected title, icon, captions, default and answer.
 * init clears both the answer queue and the record of shown messages before every test. main fixes
 * the locale and installs the application's error report before running the slots.
 */
#include "fb/FbError.h"
#include "app/ErrorReport.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <stdexcept>

using win::MsgButtons;
using win::MsgKind;
using win::MsgResult;

// Registering the enums with the metatype system lets them serve as QTest data columns and be
// compared by QCOMPARE and QTEST.
Q_DECLARE_METATYPE(win::MsgKind)
Q_DECLARE_METATYPE(win::MsgButtons)
Q_DECLARE_METATYPE(win::MsgResult)

namespace {

// What a real box looked like while it was open.
struct Observation
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Button captions, sorted in poll so the comparison does not depend on the order the platform
    // lays the buttons out in.
    QStringList captions;
    // Stays empty when the box has no default button.
    QString defaultCaption;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat textFormat = Qt::AutoText;
    QString accessibleName;
    QString accessibleDescription;
    // Pixel offset of the box's frame centre from the centre of the primary screen's available
    // area; (0,0) means exactly centred.
    QPoint centreOffset;
};

// Waits for the next modal message box, notes what it shows and hands it to
// act. A box that act leaves open is closed, so a failing test cannot hang.
class BoxProbe
{
public:
    // The timer is started here, so a probe must exist before the blocking MessageDlg call. Its
    // polls then run inside that call's event loop.
    explicit BoxProbe(std::function<void(QMessageBox*)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }

    // Counts the polls that found a visible modal box. Because an answered or rejected box is gone
    // by the next poll, one box normally counts once.
    int boxesSeen = 0;
    // Set when act returned with the box still visible, which means the test's action did not
    // answer it.
    bool leftOpen = false;
    // Captions are appended without clearing, so this holds one box's view only while a single box
    // is seen.
    Observation seen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Between boxes, or before the first one opens, the poll does nothing.
        if (box == nullptr || !box->isVisible())
            return;
        ++boxesSeen;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (const QAbstractButton* b : box->buttons())
            seen.captions.append(b->text());
        seen.captions.sort();
        if (const QPushButton* d = box->defaultButton())
            seen.defaultCaption = d->text();
        seen.modality = box->windowModality();
        seen.textFormat = box->textFormat();
        seen.accessibleName = box->accessibleName();
        seen.accessibleDescription = box->accessibleDescription();
        // The offset is measured against the screen's available area, not against any parent
        // window.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        seen.centreOffset = box->frameGeometry().center() - available.center();

        // A null act is allowed; the box is then closed by the reject below.
        if (m_act)
            m_act(box);
        if (box->isVisible()) {
            leftOpen = true;
            // Rejecting ends the box's modal loop so MessageDlg returns and the test goes on,
            // instead of hanging.
            box->reject();
        }
    }

    std::function<void(QMessageBox*)> m_act;
    QTimer m_timer;
};

// Matches the whole caption, mnemonic ampersand included, so "&Ja" matches and "Ja" would not.
// Returns null when no button has that text.
QAbstractButton* buttonCaptioned(QMessageBox* box, const QString& caption)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

enum class Action { Enter, Escape, CloseWindow, ClickJa, ClickNein, ClickOk };

// Drives the box the way a user would. Return goes to the default button, while Escape and close
// dismiss the box without pressing a button.
void perform(QMessageBox* box, Action action)
{
    switch (action) {
    case Action::Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case Action::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case Action::CloseWindow:
        box->close();
        break;
    case Action::ClickJa:
    case Action::ClickNein:
    case Action::ClickOk: {
        // The German yes/no captions carry an ampersand mnemonic, while OK has none. These are the
        // texts the German default locale set in main produces.
        const QString caption = action == Action::ClickJa     ? QStringLiteral("&Ja")
                                : action == Action::ClickNein ? QStringLiteral("&Nein")
                                                              : QStringLiteral("OK");
        // When no button has the caption, nothing is clicked and BoxProbe closes the box itself.
        if (QAbstractButton* b = buttonCaptioned(box, caption))
            QTest::mouseClick(b, Qt::LeftButton);
        break;
    }
    }
}

// Receiver whose handler throws on a User event. The exception leaves event(), so it can only be
// caught further up, in the application's event delivery.
class Throwing : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Ereignis fehlgeschlagen");
        return QObject::event(e);
    }
};

} // namespace

// Declared outside the anonymous namespace because the macro specialises a template in the global
// scope.
Q_DECLARE_METATYPE(Action)

class TestMessageDlg : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function and every data row. Both the answer queue and
    // the record of shown messages must start empty for the size checks.
    void init()
    {
        win::clearAnswers();
        win::clearShownMessages();
    }

    // Each row gives the call's kind, buttons and requested default, then the action, then what
    // the box must show and the answer it must give.
    void realBoxShowsAndAnswers_data()
    {
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgResult>("requestedDefault");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("defaultCaption");
        QTest::addColumn<MsgResult>("result");

        const QStringList yesNo{QStringLiteral("&Ja"), QStringLiteral("&Nein")};
        const QStringList ok{QStringLiteral("OK")};
        const QString ja = QStringLiteral("&Ja");
        const QString nein = QStringLiteral("&Nein");
        const QString okCaption = QStringLiteral("OK");
        const QString confirm = QStringLiteral("Bestätigen");
        const int question = QMessageBox::Question;

        QTest::newRow("yes is the default")
            << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::Yes << Action::Enter << confirm
            << question << yesNo << ja << MsgResult::Yes;
        QTest::newRow("no named as default")
            << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::No << Action::Enter << confirm
            << question << yesNo << nein << MsgResult::No;
        // Ok is not among Yes/No, so the expected box falls back to Ja as default, and Return
        // answers Yes.
        QTest::newRow("ok asked of yes/no gives yes")
            << MsgKind::Warning << MsgButtons::YesNo << MsgResult::Ok << Action::Enter
            << QStringLiteral("Warnung") << int(QMessageBox::Warning) << yesNo << ja << MsgResult::Yes;
        QTest::newRow("click nein") << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::Yes
                                    << Action::ClickNein << confirm << question << yesNo << ja
                                    << MsgResult::No;
        QTest::newRow("click ja against default")
            << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::No << Action::ClickJa << confirm
            << question << yesNo << nein << MsgResult::Yes;
        // Escape and closing must give Cancel even on a Yes/No box that has no Cancel button, so
        // dismissing is never taken as a No.
        QTest::newRow("escape is not no")
            << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::No << Action::Escape << confirm
            << question << yesNo << nein << MsgResult::Cancel;
        QTest::newRow("closing is not no")
            << MsgKind::Confirmation << MsgButtons::YesNo << MsgResult::Yes << Action::CloseWindow << confirm
            << question << yesNo << ja << MsgResult::Cancel;
        QTest::newRow("warning ok") << MsgKind::Warning << MsgButtons::Ok << MsgResult::Yes << Action::Enter
                                    << QStringLiteral("Warnung") << int(QMessageBox::Warning) << ok
                                    << okCaption << MsgResult::Ok;
        QTest::newRow("error click ok")
            << MsgKind::Error << MsgButtons::Ok << MsgResult::No << Action::ClickOk
            << QStringLiteral("Fehler") << int(QMessageBox::Critical) << ok << okCaption << MsgResult::Ok;
        QTest::newRow("escape is not ok")
            << MsgKind::Error << MsgButtons::Ok << MsgResult::Ok << Action::Escape << QStringLiteral("Fehler")
            << int(QMessageBox::Critical) << ok << okCaption << MsgResult::Cancel;
        QTest::newRow("closing is not ok")
            << MsgKind::Information << MsgButtons::Ok << MsgResult::Ok << Action::CloseWindow
            << QStringLiteral("Informationen") << int(QMessageBox::Information) << ok << okCaption
            << MsgResult::Cancel;
    }

    // Besides the data columns, every row checks the same plain-text, modality and accessibility
    // expectations on one shared text.
    void realBoxShowsAndAnswers()
    {
        QFETCH(MsgKind, kind);
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgResult, requestedDefault);
        QFETCH(Action, action);

        // Markup must show as typed; CR LF as a plain line break.
        const QString text = QStringLiteral("Sätze <b>ändern</b>?\r\nZweite Zeile");
        // The action is captured by value; the lambda runs later, from the probe's timer, while
        // MessageDlg is blocking.
        BoxProbe probe([action](QMessageBox* box) { perform(box, action); });
        const MsgResult result = win::MessageDlg(text, kind, buttons, requestedDefault);

        QCOMPARE(probe.boxesSeen, 1);
        QVERIFY(!probe.leftOpen);
        QTEST(probe.seen.title, "title");
        QTEST(int(probe.seen.icon), "icon");
        QTEST(probe.seen.captions, "captions");
        QTEST(probe.seen.defaultCaption, "defaultCaption");
        // Markup must arrive unchanged, and each CR LF pair must become a single LF.
        QCOMPARE(probe.seen.text, QStringLiteral("Sätze <b>ändern</b>?\nZweite Zeile"));
        QCOMPARE(probe.seen.textFormat, Qt::PlainText);
        QCOMPARE(probe.seen.modality, Qt::ApplicationModal);
        QCOMPARE(probe.seen.accessibleName, probe.seen.title);
        // The accessible description is expected to hold the text exactly as passed, CR LF
        // included, unlike the displayed text.
        QCOMPARE(probe.seen.accessibleDescription, text);
        QTEST(result, "result");

        // Each call adds one record, and that record holds the answer the box gave.
        QCOMPARE(win::shownMessages().size(), 1);
        QCOMPARE(win::shownMessages().first().answer, result);
    }

    void boxIsCentredOnTheScreenNotOnTheWindow()
    {
        // The window sits near the screen's top-left corner. A box centred on the window would
        // land far from the screen centre, so the two kinds of centring can be told apart.
        QWidget window;
        window.setGeometry(10, 10, 300, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        BoxProbe probe([](QMessageBox* box) { perform(box, Action::Enter); });
        win::MessageDlg(QStringLiteral("Fertig"), MsgKind::Information, MsgButtons::Ok);

        QCOMPARE(probe.boxesSeen, 1);
        const QPoint offset = probe.seen.centreOffset;
        // One pixel of tolerance allows for rounding when the size is odd; for example, a box 301
        // px wide cannot sit exactly centred.
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
    }

    void detailsOpenOnRequestAndLeaveTheBoxAsItWas()
    {
        auto detailsButton = [](QMessageBox* box) -> QPushButton* {
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Details"))
                    return b;
            return nullptr;
        };
        QString details;
        for (int i = 1; i <= 3000; ++i)
            details += QStringLiteral("Artikel %1: Mwst i. H. 7,00 % → 19,00 %\r\n").arg(i);
        const QString text = QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!");
        {
            QString shownDetails;
            QString captionAfterOpening;
            bool hadButton = false;
            // Captures by reference; the lambda writes to the locals above while MessageDlg is
            // still running on this stack.
            BoxProbe probe([&](QMessageBox* box) {
                QPushButton* more = detailsButton(box);
                hadButton = more != nullptr;
                if (!more)
                    return;
                QTest::mouseClick(more, Qt::LeftButton);
                // The details are read only if their text edit is actually visible after the
                // click, so text that exists but is hidden does not count as shown.
                if (auto* edit = box->findChild<QTextEdit*>(); edit && edit->isVisible())
                    shownDetails = edit->toPlainText();
                captionAfterOpening = more->text();
                perform(box, Action::ClickOk);
            });
            QCOMPARE(win::MessageDlg(text, MsgKind::Warning, MsgButtons::Ok, MsgResult::Ok, details),
                     MsgResult::Ok);
            QCOMPARE(probe.boxesSeen, 1);
            QVERIFY(hadButton);
            QCOMPARE(probe.seen.text, text);
            QCOMPARE(shownDetails.count(QLatin1Char('\n')), 3000);
            QVERIFY(shownDetails.startsWith(
                QStringLiteral("Artikel 1: Mwst i. H. 7,00 % → 19,00 %\nArtikel 2:")));
            // After opening, the toggle button is expected to offer hiding the details, under the
            // German caption.
            QCOMPARE(captionAfterOpening, QStringLiteral("Details ausblenden"));
            // The record keeps the details as passed, with their CR LF pairs.
            QCOMPARE(win::shownMessages().last().details, details);
        }
        // Without details the box has no such button.
        bool plainHadButton = true;
        // A second probe for a second box. The first probe was destroyed with the block above, so
        // its timer no longer fires.
        BoxProbe plain([&](QMessageBox* box) {
            plainHadButton = detailsButton(box) != nullptr;
            perform(box, Action::ClickOk);
        });
        win::MessageDlg(text, MsgKind::Warning, MsgButtons::Ok);
        QCOMPARE(plain.boxesSeen, 1);
        QVERIFY(!plainHadButton);
    }

    // Opened details sit right under the buttons, the grown box is centred again, and
    // Return still answers with the default button, not with the details button just clicked.
    void detailsOpenInPlace_data()
    {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgResult>("requestedDefault");
        QTest::addColumn<MsgResult>("result");
        QTest::newRow("ok") << MsgButtons::Ok << MsgResult::Ok << MsgResult::Ok;
        QTest::newRow("yes/no, no the default") << MsgButtons::YesNo << MsgResult::No << MsgResult::No;
    }

    void detailsOpenInPlace()
    {
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgResult, requestedDefault);

        int gap = -1;
        int overhang = -1;
        QSize grownBy;
        QPoint centreOffset;
        bool detailsShown = false;
        BoxProbe probe([&](QMessageBox* box) {
            QPushButton* more = nullptr;
            // The loop keeps the last button captioned "Details" rather than stopping at the
            // first.
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Details"))
                    more = b;
            auto* edit = box->findChild<QTextEdit*>();
            auto* buttonBox = box->findChild<QDialogButtonBox*>();
            if (!more || !edit || !buttonBox)
                return;
            const QSize before = box->frameGeometry().size();
            QTest::mouseClick(more, Qt::LeftButton);
            // Lets the layout and resize caused by the click settle before the sizes and positions
            // are measured.
            QCoreApplication::processEvents();
            detailsShown = edit->isVisible();
            grownBy = box->frameGeometry().size() - before;
            // The edit's rectangle is mapped into the box's coordinates so it can be compared with
            // the button box's geometry and with the box's rect.
            const QRect text(edit->mapTo(box, QPoint(0, 0)), edit->size());
            // QRect::bottom is top plus height minus one, hence the extra minus one. If the
            // buttons end at y 150 and the edit starts at y 151, the gap is 0.
            gap = text.top() - buttonBox->geometry().bottom() - 1;
            // A positive value means the edit reaches past the box's bottom edge and is cut off.
            overhang = text.bottom() - box->rect().bottom();
            centreOffset =
                box->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
            // Where the keyboard's Return goes.
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, Qt::Key_Return);
        });
        const MsgResult result = win::MessageDlg(QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!"),
                                                 MsgKind::Warning, buttons, requestedDefault,
                                                 QStringLiteral("Zeile 1\r\nZeile 2\r\nZeile 3"));

        QCOMPARE(probe.boxesSeen, 1);
        QVERIFY(detailsShown);
        // The box must widen by more than 100 px and grow taller by more than 200 px when the
        // details open.
        QVERIFY2(grownBy.width() > 100 && grownBy.height() > 200,
                 qPrintable(QStringLiteral("grown by %1x%2").arg(grownBy.width()).arg(grownBy.height())));
        // A separating line and the layout's spacing, no more.
        QVERIFY2(gap >= 0 && gap <= 20, qPrintable(QStringLiteral("gap of %1 px above the details").arg(gap)));
        QVERIFY2(overhang <= 0, qPrintable(QStringLiteral("details cut off by %1 px").arg(overhang)));
        QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
        QVERIFY(!probe.leftOpen);
        QTEST(result, "result");
    }

    // Two queued answers are used up in order, No first and then Yes. After that, the answer-all
    // value covers the remaining calls. No real box may appear.
    void queuedAnswersReplaceTheBox()
    {
        BoxProbe probe(nullptr);
        win::setNextAnswer(MsgResult::No);
        win::setNextAnswer(MsgResult::Yes);
        win::setAnswerAllWith(MsgResult::Cancel);

        const QString text = QStringLiteral("Zeile 1\r\nZeile 2");
        QCOMPARE(win::MessageDlg(text, MsgKind::Confirmation, MsgButtons::YesNo), MsgResult::No);
        QCOMPARE(win::MessageDlg(text, MsgKind::Confirmation, MsgButtons::YesNo, MsgResult::No),
                 MsgResult::Yes);
        QCOMPARE(win::pendingAnswers(), 0);
        // The queue is now empty, so the answer-all value Cancel is returned, even though the box
        // would only have had OK.
        QCOMPARE(win::MessageDlg(text, MsgKind::Information, MsgButtons::Ok), MsgResult::Cancel);
        // Gives the probe's timer a chance to run; it must still find no box.
        QCoreApplication::processEvents();
        QCOMPARE(probe.boxesSeen, 0);

        const QList<win::ShownMessage>& shown = win::shownMessages();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].title, QStringLiteral("Bestätigen"));
        QCOMPARE(shown[0].text, text);
        // Without a requested default, a Yes/No call is recorded with Yes as its default, and an
        // Ok call with Ok.
        QCOMPARE(shown[0].defaultButton, MsgResult::Yes);
        QCOMPARE(shown[1].defaultButton, MsgResult::No);
        QCOMPARE(shown[2].title, QStringLiteral("Informationen"));
        QCOMPARE(shown[2].kind, MsgKind::Information);
        QCOMPARE(shown[2].buttons, MsgButtons::Ok);
        QCOMPARE(shown[2].defaultButton, MsgResult::Ok);
    }

    // Expected shape of shown texts: messages ending in a letter, digit, umlaut, slash, colon or
    // question mark gain a full stop. Those ending in a full stop, exclamation mark, parenthesis,
    // hyphen or line break stay as they are, and an empty message stays empty.
    void exceptionMessageEndsInFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << QStringLiteral("Fehler") << QStringLiteral("Fehler.");
        QTest::newRow("digit") << QStringLiteral("Satz 19") << QStringLiteral("Satz 19.");
        QTest::newRow("umlaut") << QStringLiteral("Größe") << QStringLiteral("Größe.");
        QTest::newRow("slash sorts after") << QStringLiteral("C:/") << QStringLiteral("C:/.");
        QTest::newRow("colon sorts after") << QStringLiteral("Datei:") << QStringLiteral("Datei:.");
        QTest::newRow("question mark sorts after")
            << QStringLiteral("Wirklich?") << QStringLiteral("Wirklich?.");
        QTest::newRow("full stop") << QStringLiteral("Fehler.") << QStringLiteral("Fehler.");
        QTest::newRow("exclamation mark") << QStringLiteral("Fehler!") << QStringLiteral("Fehler!");
        QTest::newRow("parenthesis") << QStringLiteral("Fehler (42)") << QStringLiteral("Fehler (42)");
        QTest::newRow("hyphen") << QStringLiteral("Fehler -") << QStringLiteral("Fehler -");
        QTest::newRow("line break") << QStringLiteral("Fehler\r\n") << QStringLiteral("Fehler\r\n");
        QTest::newRow("empty") << QString() << QString();
    }

    void exceptionMessageEndsInFullStop()
    {
        QFETCH(QString, message);
        QTEST(win::ExceptionMessage(message), "shown");
    }

    // throws selects the handler's behaviour: 1 throws a std::runtime_error with a UTF-8 message,
    // 2 throws an int, and 0 returns normally.
    void guardedReportsInsteadOfPropagating_data()
    {
        QTest::addColumn<int>("throws");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("reported");

        QTest::newRow("std::exception, UTF-8") << 1 << false << QStringLiteral("Datei für Kasse 2 fehlt.");
        QTest::newRow("anything else") << 2 << false << QStringLiteral("Unbekannter Fehler.");
        QTest::newRow("nothing") << 0 << true << QString();
    }

    void guardedReportsInsteadOfPropagating()
    {
        QFETCH(int, throws);
        QFETCH(bool, completed);
        QFETCH(QString, reported);
        // An answer for every call keeps any reported error from opening a real box.
        win::setAnswerAllWith(MsgResult::Ok);

        // The way every handler of the application is connected.
        QPushButton button;
        bool finished = false;
        auto handler = [&] {
            if (throws == 1)
                throw std::runtime_error("Datei für Kasse 2 fehlt");
            if (throws == 2)
                throw 42;
        };
        // The button is the context object, so the slot runs synchronously inside click(). Guarded
        // returns whether the handler ran to its end.
        QObject::connect(&button, &QAbstractButton::clicked, &button,
                         [&] { finished = win::Guarded([&] { handler(); }); });
        button.click();

        QCOMPARE(finished, completed);
        // When nothing was thrown, no message may have been recorded at all.
        if (reported.isEmpty()) {
            QVERIFY(win::shownMessages().isEmpty());
            return;
        }
        QCOMPARE(win::shownMessages().size(), 1);
        const win::ShownMessage& m = win::shownMessages().first();
        QCOMPARE(m.title, QStringLiteral("KOVANTELMwst"));
        QCOMPARE(m.text, reported);
        QCOMPARE(m.kind, MsgKind::Error);
        QCOMPARE(m.buttons, MsgButtons::Ok);
    }

    void applicationCatchesWhatHandlersLetEscape_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::newRow("sent") << false;
        QTest::newRow("posted, through the event loop") << true;
    }

    void applicationCatchesWhatHandlersLetEscape()
    {
        QFETCH(bool, posted);
        // The catch tested here is expected on win::Application, which main creates; the test
        // cannot pass under any other application object.
        QVERIFY(dynamic_cast<win::Application*>(QCoreApplication::instance()) != nullptr);
        win::setAnswerAllWith(MsgResult::Ok);

        Throwing receiver;
        if (posted) {
            // The posted path goes through the post queue. sendPostedEvents delivers the event at
            // once, so the report exists before the checks.
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
            QCoreApplication::sendPostedEvents(&receiver, QEvent::User);
        } else {
            QEvent event(QEvent::User);
            // The event handler threw, so delivery is expected to report the event as not handled.
            QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
        }

        QCOMPARE(win::shownMessages().size(), 1);
        QCOMPARE(win::shownMessages().first().title, QStringLiteral("KOVANTELMwst"));
        QCOMPARE(win::shownMessages().first().text, QStringLiteral("Ereignis fehlgeschlagen."));
    }

    void errorReportIsARealErrorBox()
    {
        // No answer is queued, so the report must open a real box, which the probe answers with
        // Return.
        BoxProbe probe([](QMessageBox* box) { perform(box, Action::Enter); });
        win::ShowException(std::runtime_error("Verbindung verloren"));

        QCOMPARE(probe.boxesSeen, 1);
        QCOMPARE(probe.seen.title, QStringLiteral("KOVANTELMwst"));
        QCOMPARE(probe.seen.text, QStringLiteral("Verbindung verloren."));
        QCOMPARE(probe.seen.icon, QMessageBox::Critical);
        QCOMPARE(probe.seen.captions, QStringList{QStringLiteral("OK")});
        QCOMPARE(win::shownMessages().first().answer, MsgResult::Ok);
    }

    // Told by the client's code, whatever its words: once the server is gone only a new start
    // helps, and the report says so in German before the client's own text.
    void errorReportTellsALostConnection()
    {
        win::setNextAnswer(MsgResult::Ok);
        // netWriteError is passed as the error's only code. The second error carries the same text
        // without any code, so only the code can decide whether the German prefix is added.
        const std::intptr_t netWriteError = 335544727;
        win::ShowException(fb::FbError(QStringLiteral("Error writing data to the connection."), {netWriteError}));
        win::setNextAnswer(MsgResult::Ok);
        win::ShowException(fb::FbError(QStringLiteral("Error writing data to the connection.")));
        QCOMPARE(win::shownMessages().size(), 2);
        QCOMPARE(win::shownMessages().at(0).text,
                 QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen. Beim nächsten Zugriff auf die Datenbank "
                                "wird sie neu aufgebaut.\n\nError writing data to the connection."));
        QCOMPARE(win::shownMessages().at(1).text, QStringLiteral("Error writing data to the connection."));
    }
};

// The German locale, the win::Application and the installed error report must all be in place
// before qExec runs the first slot.
int main(int argc, char** argv)
{
    // The captions must not depend on which translation Qt finds.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    win::Application app(argc, argv);
    app::InstallErrorReport();
    // Fonts are laid out as at 96 DPI, which keeps the pixel sizes and offsets measured by the
    // tests independent of the machine's DPI setting.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMessageDlg test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_message_dlg.moc"
