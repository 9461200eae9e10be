#include "AppHarness.h"
#include "WindowControls.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/SaveProgress.h"
#include "win/Guarded.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

namespace {

// Every text a widget paints, with the box its glyphs take in the widget's own pixels.
struct DrawnText
{
    QString text;
    QRectF box;
};

// A paint device that draws nothing and keeps the texts painted on it. The style decides
// where a caption goes and whether it is cut to "…"; what it paints is what the user sees.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<DrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QFontMetricsF fm(item.font());
            const QRectF logical(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(item.text()),
                                 fm.ascent() + fm.descent());
            texts.push_back({item.text(), painter()->deviceTransform().mapRect(logical)});
        }
        Type type() const override { return QPaintEngine::User; }
        QList<DrawnText> texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// What the widget itself holds as its text: a "…" found there is the text's own.
QString OwnText(const QWidget* w)
{
    QString own;
    for (const char* property : {"text", "title", "currentText", "placeholderText"})
        own += w->property(property).toString();
    if (const auto* bar = qobject_cast<const QTabBar*>(w))
        for (int i = 0; i < bar->count(); ++i)
            own += bar->tabText(i);
    return own;
}

// Lists and edits show texts of any length by design (they scroll or cut long names); every
// other control must show its whole text inside its own rectangle.
bool Checked(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QLineEdit*>(p))
            return false;
    return true;
}

// "btnUndoGeneralVatRates: 'Rüc…gig' is cut" for every text not shown whole.
QStringList CutTexts(QWidget* top)
{
    QStringList problems;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(top) || !Checked(w))
            continue;
        TextRecorder recorder(w->size());
        w->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QRectF room = QRectF(QPointF(0, 0), QSizeF(w->size())).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QString own = OwnText(w);
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        for (const DrawnText& t : recorder.texts()) {
            if (t.text.contains(QChar(0x2026)) && !own.contains(QChar(0x2026)))
                problems << QStringLiteral("%1: '%2' is cut").arg(name, t.text);
            else if (!room.contains(t.box))
                problems << QStringLiteral("%1: '%2' needs %3x%4 at %5,%6 within %7x%8")
                                .arg(name, t.text)
                                .arg(t.box.width(), 0, 'f', 1)
                                .arg(t.box.height(), 0, 'f', 1)
                                .arg(t.box.x(), 0, 'f', 1)
                                .arg(t.box.y(), 0, 'f', 1)
                                .arg(w->width())
                                .arg(w->height());
        }
    }
    return problems;
}

// A plan for tomorrow's midnight through the window, as a user makes it: the plan line
// shows below the pages.
void MakePlan(app::TMainFrm* frm)
{
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("9"));
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("dlgPlan"))
            return;
        poll->stop();
        poll->deleteLater();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk")), Qt::LeftButton);
    });
    poll->start(20);
    answerNext({win::MsgResult::Ok}); // when it will run
    actPlanGeneralVatRates(frm)->trigger();
    QVERIFY(lblPlan(frm)->isVisible());
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("XDG_STATE_HOME", m_state.path().toUtf8()); }
    void recorderSeesACutCaption();
    void everyTextOfBothPagesIsWhole();
    void saveProgressShowsItsWholeLines();
    void choicesBeyondTheSlotsAreWhole();
    void screenshotsWhenAsked();

private:
    QTemporaryDir m_state;
};

// The check itself: a caption too long for its button, and a label too narrow, are found.
void TestTextFit::recorderSeesACutCaption()
{
    QWidget window;
    window.setFont(app::WindowFont());
    auto* button = new QToolButton(&window);
    button->setObjectName(QStringLiteral("narrow"));
    button->setText(QStringLiteral("Rückgängig machen"));
    button->setGeometry(0, 0, 60, 30);
    auto* label = new QLabel(QStringLiteral("verbleibend: 24.248, noch etwa 1:05 min"), &window);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 40, 100, 30);
    auto* fits = new QLabel(QStringLiteral("kurz"), &window);
    fits->setGeometry(0, 80, 100, 30);
    const QStringList problems = CutTexts(&window);
    QCOMPARE(problems.size(), 2);
    QVERIFY2(problems[0].startsWith(QStringLiteral("narrow: '")), qPrintable(problems[0]));
    QVERIFY2(problems[1].startsWith(QStringLiteral("label: 'verbleibend")), qPrintable(problems[1]));
}

// Both pages as the window shows them, with every action enabled (an enabled button may be
// drawn otherwise than a disabled one).
void TestTextFit::everyTextOfBothPagesIsWhole()
{
    AppHarness h;
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addArtikel(1, QStringLiteral("Schnitzel"), 1, 1, 2);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QCOMPARE(frm->size(), frm->minimumSize());
    MakePlan(frm);
    for (QAction* a : frm->findChildren<QAction*>())
        a->setEnabled(true);
    QStringList problems = CutTexts(frm);
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    for (QAction* a : frm->findChildren<QAction*>())
        a->setEnabled(true);
    problems += CutTexts(frm);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A chain's save: six-digit counts and the time left, and the button once asked to stop.
void TestTextFit::saveProgressShowsItsWholeLines()
{
    QWidget window;
    window.setFont(app::WindowFont());
    window.resize(1014, 692);
    window.show();
    const int showAfter = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    {
        widgets::TSaveProgress progress(QStringLiteral("Artikel werden gespeichert"), &window);
        // The time left is told once the save has run a second.
        QTest::qWait(1100);
        QVERIFY(progress.Step({75000, 100000, 74000, 1000}));
        QVERIFY2(progress.CountsText().contains(QStringLiteral("noch etwa")),
                 qPrintable(progress.CountsText()));
        progress.resize(progress.minimumSize());
        QStringList problems = CutTexts(&progress);
        progress.RequestCancel();
        QVERIFY(!progress.Step({75001, 100000, 74001, 1000}));
        progress.resize(progress.minimumSize());
        problems += CutTexts(&progress);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
    widgets::TSaveProgress::ShowAfterMs = showAfter;
}

// Pictures for the documentation, taken only when KOVANTEL_SCREENSHOTS names a folder (under
// an X server with the fonts of the installed system: scripts/screenshots.sh).
// "(unverändert)" in the page's narrow boxes for the new slots, and the dialog of "Nach Satz
// auswählen …" with "(beliebig)" and its count.
void TestTextFit::choicesBeyondTheSlotsAreWhole()
{
    AppHarness h;
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addArtikel(1, QStringLiteral("Schnitzel"), 1, 1, 2);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    for (widgets::TDBLookupComboBox* box : {DBAuswahlArtikelMwstSatziH(frm), DBAuswahlArtikelMwstSatzaH(frm)}) {
        box->SetKeyValue(-1);
        QCOMPARE(box->currentText(), QStringLiteral("(unverändert)"));
    }
    QStringList problems = CutTexts(grpAusgewaehlteArtikel(frm));
    problems += CutTexts(grpVorhandeneArtikel(frm));
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &problems] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        problems += CutTexts(dialog);
        dialog->reject();
    });
    poll->start(20);
    actSelectByRate(frm)->trigger();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestTextFit::screenshotsWhenAsked()
{
    const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("KOVANTEL_SCREENSHOTS is not set");
    AppHarness h;
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addWarengruppe(2, QStringLiteral("Getränke"));
    for (int id = 1; id <= 12; ++id)
        h.host().addArtikel(id,
                            QStringLiteral("%1 %2")
                                .arg(id % 2 ? QStringLiteral("Pils") : QStringLiteral("Schnitzel"))
                                .arg(id),
                            id % 2 ? 2 : 1, 1, 2);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    MakePlan(frm);
    auto shoot = [&](QWidget* w, const QString& name, QRect part = {}) {
        QTest::qWait(300);
        const QRect r =
            part.isNull() ? w->frameGeometry() : QRect(w->mapToGlobal(part.topLeft()), part.size());
        QVERIFY(w->screen()
                    ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                    .save(folder + QLatin1Char('/') + name));
    };
    // The general page with a rate typed and the page's "Rückgängig" enabled.
    actUndoGeneralVatRates(frm)->setEnabled(true);
    QTest::mouseClick(edtVatRate(frm, 3), Qt::LeftButton);
    edtVatRate(frm, 3)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 3), QStringLiteral("10"));
    shoot(frm, QStringLiteral("general-page.png"));
    shoot(frm, QStringLiteral("plan-line.png"), QRect(0, 636, frm->width(), 56));

    answerNext({win::MsgResult::No}); // leaving the typed rate unsaved
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    tickRow(groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Speisen")));
    QTest::mouseClick(btnSelectArticle(frm), Qt::LeftButton);
    grdVorhandeneArtikel(frm)->ExpandAllGroups();
    actUndoArticlesVatRates(frm)->setEnabled(true);
    shoot(frm, QStringLiteral("articles-page.png"));

    const int showAfter = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    {
        widgets::TSaveProgress progress(QStringLiteral("Artikel werden gespeichert"), frm);
        QTest::qWait(1100);
        progress.Step({75000, 100000, 74000, 1000});
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        shoot(&progress, QStringLiteral("save-progress.png"));
    }
    widgets::TSaveProgress::ShowAfterMs = showAfter;
}

int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    // As the program sets it: the progress display is a window of its own.
    QApplication::setFont(app::WindowFont());
    TestTextFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_text_fit.moc"
