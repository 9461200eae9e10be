// The rate edit, the touch number pad and the pictures, driven the way a
// user drives them: clicks on the pad's keys, typed keys, focus changes.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

#include "widgets/LookupComboBox.h"
#include "widgets/NumericKeyboard.h"
#include "widgets/RateEdit.h"
#include "widgets/Resources.h"
#include "widgets/SaveProgress.h"

#include <QStandardItemModel>

using widgets::TDBLookupComboBox;
using widgets::TNumericKeyboard;
using widgets::TRateEdit;

namespace {

// Five rates in a row above the number pad, as on the page that edits them.
struct Form
{
    // Top-level widget that parents every edit, the layouts and the pad, so destroying the Form
    // destroys them all.
    QWidget window;
    // The rates in creation order, left to right; with no explicit tab order set, this is also the
    // order Tab walks in keyboardTabWalksTheTabOrder.
    QList<TRateEdit*> edits;
    // Not owned here: the window deletes it as its child.
    TNumericKeyboard* keyboard = nullptr;

    // The edits are created before the pad, so they come first in the window's focus chain and Tab
    // from the last rate wraps back to rate0.
    Form()
    {
        auto* column = new QVBoxLayout(&window);
        auto* row = new QHBoxLayout;
        for (int i = 0; i < 5; ++i) {
            auto* edit = new TRateEdit(&window);
            // Names run rate0 to rate4, which makes failures easy to place.
            edit->setObjectName(QStringLiteral("rate%1").arg(i));
            row->addWidget(edit);
            edits.append(edit);
        }
        column->addLayout(row);
        keyboard = new TNumericKeyboard(&window);
        column->addWidget(keyboard);
    }

    // Linear search of the pad's buttons by object name, such as "key7" or "keyDecimal"; returns
    // null for an unknown name, which clickKeys turns into a failed check.
    QAbstractButton* key(const QString& name) const
    {
        for (QAbstractButton* button : keyboard->keys())
            if (button->objectName() == name)
                return button;
        return nullptr;
    }
};

// Renders an SVG at 32 by 32 pixels. The transparent fill leaves undrawn pixels at alpha 0, and
// ending the painter before returning finishes all drawing on the image.
QImage renderSvg(const QString& file)
{
    QSvgRenderer renderer(file);
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c)
{
    // Linearises one sRGB channel: 255 gives s = 1 and ((1 + 0.055) / 1.055)^2.4 = 1, while 0
    // stays 0, so white has luminance 1 and black 0.
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Order of the arguments does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and
// identical colours give exactly 1.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast a row of painted text actually has: its commonest colour is the background,
// and the cores of the glyphs are the pixels farthest from it.
double TextContrast(const QImage& image, QString* what = nullptr)
{
    // Alpha is forced to full so that pixels of the same RGB are counted together whatever their
    // transparency.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    // Starting below zero makes the first entry win at once. Only a strictly larger count replaces
    // it, so among ties the one met first in the hash's unspecified order is kept.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // A colour equal to the background scores exactly 1 and is never chosen. If the row holds one
    // colour only, 1 is returned and the text colour stays default-constructed.
    double best = 1.0;
    QColor text;
    // Taking the highest contrast, not the second commonest colour, keeps anti-aliased glyph edges
    // from lowering the result.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double c = Contrast(QColor(background), QColor(it.key())); c > best) {
            best = c;
            text = QColor(it.key());
        }
    if (what)
        *what = QStringLiteral("%1 on %2: %3").arg(text.name(), QColor(background).name()).arg(best);
    return best;
}

// A lookup box over five rate slots (keys 10 to 50), showing 7,00 %, in a window of its own.
struct LookupForm
{
    // Role that carries each row's key, 10 for row 0 up to 50 for row 4; it is handed to
    // SetListSource as the key role.
    static constexpr int KeyRole = Qt::UserRole + 1;
    QWidget window;
    // The model is owned by the form and only lent to the box.
    QStandardItemModel list;
    TDBLookupComboBox* box = nullptr;

    LookupForm()
    {
        const char* texts[] = {"0,00 %", "5,50 %", "7,00 %", "10,70 %", "19,00 %"};
        for (int i = 0; i < 5; ++i) {
            auto* item = new QStandardItem(QString::fromUtf8(texts[i]));
            // Row i gets key 10 * (i + 1), so "7,00 %" in row 2 has key 30.
            item->setData(10 * (i + 1), KeyRole);
            list.appendRow(item);
        }
        auto* layout = new QHBoxLayout(&window);
        box = new TDBLookupComboBox(&window);
        // A German label, like the row texts.
        box->setAccessibleName(QStringLiteral("im Haus:"));
        box->resize(90, 26);
        layout->addWidget(box);
        layout->addWidget(new QLineEdit(&window)); // somewhere for the focus to go
        box->SetListSource(&list, KeyRole);
        // Key 30 is row 2, "7,00 %". The lookup tests start from this pick and expect the list's
        // current row to be 2.
        box->SetKeyValue(30);
    }

    // Returns whether the window became active so callers can QVERIFY it; focus and key tests need
    // an active window.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

// QtTest runs init before each slot and cleanup after it, so each test starts from a freshly built
// Form with focus on the first rate.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each _data slot fills the table its same-named test fetches, and the test runs once per row.
    void keyboardTypesIntoFocusedEdit_data();
    void keyboardTypesIntoFocusedEdit();
    void keyboardTabWalksTheTabOrder();
    void tapOnEditSelectsNumberForTheKeyboard();

    void typing_data();
    void typing();
    void clipboardShortcutsStillWork();
    void pasting_data();
    void pasting();

    void setValueFormats_data();
    void setValueFormats();
    void changedFiresOnEveryChange();
    void valueReadsText_data();
    void valueReadsText();

    void pictures_data();
    void pictures();
    void loadIconUsesDrawnDisabledLook_data();
    void loadIconUsesDrawnDisabledLook();
    void loadIconOfUnknownNameIsNull();
    void loadIconFitsTheScreensPixelRatio_data();
    void loadIconFitsTheScreensPixelRatio();

    void lookupListRowsAreReadable();
    void lookupBoxShowsItsFocus();
    void lookupArrowKeysPickAtOnce_data();
    void lookupArrowKeysPickAtOnce();

    void saveProgressCountsInTheUsersDigits();

private:
    // Clicks the pad keys named, in order.
    bool clickKeys(const QStringList& names);

    // Made in init and destroyed in cleanup; nothing carries over from one test to the next.
    std::unique_ptr<Form> form_;
};

void TestWidgets::init()
{
    form_ = std::make_unique<Form>();
    // Focus is only given to widgets of an active window, so the window is shown and activated
    // before setFocus.
    form_->window.show();
    form_->window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form_->window));
    form_->edits[0]->setFocus();
    // Focus changes can arrive through queued events, so the check retries until edits[0] holds
    // it.
    QTRY_COMPARE(QApplication::focusWidget(), form_->edits[0]);
}

void TestWidgets::cleanup()
{
    // Deletes the window, and with it every edit and the pad.
    form_.reset();
}

bool TestWidgets::clickKeys(const QStringList& names)
{
    for (const QString& name : names) {
        // Stops at the first unknown name with a warning. Keys clicked before it stay applied, and
        // the false result fails the caller's QVERIFY.
        QAbstractButton* key = form_->key(name);
        if (!key) {
            qWarning("no key %s", qPrintable(name));
            return false;
        }
        // A real mouse click. The tests then check that the edit kept the focus, so the pad's
        // buttons must not take it.
        QTest::mouseClick(key, Qt::LeftButton);
    }
    return true;
}

void TestWidgets::keyboardTypesIntoFocusedEdit_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // Ten digits with no grouping on the way in, reading back as 1234567890.
    QTest::newRow("every digit key") << QStringList{"key1", "key2", "key3", "key4", "key5",
                                                    "key6", "key7", "key8", "key9", "key0"}
                                     << "1234567890 %" << 1234567890.0;
    // Under the German locale set in main, the decimal key writes a comma.
    QTest::newRow("decimal key gives the German comma")
        << QStringList{"key7", "keyDecimal", "key5"} << "7,5 %" << 7.5;
    // The second decimal key press is dropped, so "2" lands as the second decimal: 7,52.
    QTest::newRow("second decimal ignored")
        << QStringList{"key7", "keyDecimal", "key5", "keyDecimal", "key2"} << "7,52 %" << 7.52;
    // Only two decimals are allowed, so the "5" after 7,12 is dropped.
    QTest::newRow("third decimal ignored")
        << QStringList{"key7", "keyDecimal", "key1", "key2", "key5"} << "7,12 %" << 7.12;
    // "7," with no decimals still reads as 7.
    QTest::newRow("back removes the last character")
        << QStringList{"key7", "keyDecimal", "key5", "keyBack"} << "7, %" << 7.0;
    // Focus from init has selected "0,00", so Back deletes it and only the " %" suffix is left,
    // which reads as 0.
    QTest::newRow("back on a fresh edit clears the selected number") << QStringList{"keyBack"} << " %" << 0.0;
}

void TestWidgets::keyboardTypesIntoFocusedEdit()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(double, value);

    QVERIFY(clickKeys(keys));

    // While the edit has focus the typed text stays as entered and is not reformatted.
    QCOMPARE(form_->edits[0]->text(), text);
    QCOMPARE(form_->edits[0]->Value(), value);
    QCOMPARE(QApplication::focusWidget(), form_->edits[0]);
    // Rates that were never set show "0,00 %" and must not have received any keys.
    for (int i = 1; i < form_->edits.size(); ++i)
        QCOMPARE(form_->edits[i]->text(), "0,00 %");
}

void TestWidgets::keyboardTabWalksTheTabOrder()
{
    // Each edit gets a digit, then Tab: the next edit must have the focus with
    // its number selected (so the digit replaces it) and the one left behind
    // must show the full format again.
    for (int i = 0; i < 4; ++i) {
        // Key names are key1 to key4, so rate i receives the digit i + 1.
        QVERIFY(clickKeys({QStringLiteral("key%1").arg(i + 1), "keyTab"}));
        QTRY_COMPARE(QApplication::focusWidget(), form_->edits[i + 1]);
        // On leaving, the edit is reformatted to two decimals, so "1" becomes "1,00 %".
        QCOMPARE(form_->edits[i]->text(), QStringLiteral("%1,00 %").arg(i + 1));
    }
    QVERIFY(clickKeys({"key9"}));
    // The last rate still has the focus, so its digit is shown unformatted.
    QCOMPARE(form_->edits[4]->text(), "9 %");

    // The pad's own keys are not in the tab order: Tab wraps to the first rate.
    QVERIFY(clickKeys({"keyTab"}));
    QTRY_COMPARE(QApplication::focusWidget(), form_->edits[0]);
}

void TestWidgets::tapOnEditSelectsNumberForTheKeyboard()
{
    TRateEdit* edit = form_->edits[2];
    edit->setValue(19);
    // The tap lands 4 pixels from the left edge, and the whole number must still be selected, so
    // "8" replaces all of "19,00".
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    QVERIFY(clickKeys({"key8"}));
    QCOMPARE(edit->text(), "8 %");
}

void TestWidgets::typing_data()
{
    QTest::addColumn<int>("firstKey"); // Qt::Key_unknown: type over the selected number
    QTest::addColumn<QString>("input");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("textWhileEditing");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("textAfterLeaving");

    // Sentinel meaning no first key is pressed, so the input types over the number that focus
    // selected.
    const int none = Qt::Key_unknown;
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    // Each row gives the text while focused, the value read, and the text once the focus has moved
    // on and the number is reformatted.
    QTest::newRow("letters swallowed") << none << "12a3" << plain << "123 %" << 123.0 << "123,00 %";
    QTest::newRow("one separator only") << none << "1,5,5" << plain << "1,55 %" << 1.55 << "1,55 %";
    QTest::newRow("third decimal swallowed") << none << "7,125" << plain << "7,12 %" << 7.12 << "7,12 %";
    QTest::newRow("point typed as separator") << none << "1.5" << plain << "1,5 %" << 1.5 << "1,50 %";
    QTest::newRow("keypad decimal first")
        << none << ".5" << Qt::KeyboardModifiers(Qt::KeypadModifier) << ",5 %" << 0.5 << "0,50 %";
    QTest::newRow("keypad comma first")
        << none << ",5" << Qt::KeyboardModifiers(Qt::KeypadModifier) << ",5 %" << 0.5 << "0,50 %";
    QTest::newRow("leading minus") << none << "-5" << plain << "-5 %" << -5.0 << "-5,00 %";
    QTest::newRow("leading plus") << none << "+5" << plain << "+5 %" << 5.0 << "5,00 %";
    QTest::newRow("sign after digits ignored") << none << "5-" << plain << "5 %" << 5.0 << "5,00 %";
    QTest::newRow("second sign ignored") << none << "--5" << plain << "-5 %" << -5.0 << "-5,00 %";
    QTest::newRow("no upper limit") << none << "150" << plain << "150 %" << 150.0 << "150,00 %";
    // Every character is refused, so the selected "19,00" is never replaced.
    QTest::newRow("junk alone keeps the number")
        << none << "ab %x" << plain << "19,00 %" << 19.0 << "19,00 %";
    QTest::newRow("lone minus reads 0") << none << "-" << plain << "- %" << 0.0 << "0,00 %";
    // Backspace deletes the selected number and leaves " %", which reads as 0 and is shown as 0,00
    // % afterwards.
    QTest::newRow("emptied reads 0") << int(Qt::Key_Backspace) << "" << plain << " %" << 0.0 << "0,00 %";
    QTest::newRow("sign at the start")
        << int(Qt::Key_Home) << "-" << plain << "-19,00 %" << -19.0 << "-19,00 %";
    // End puts the cursor behind the suffix, where a sign is refused.
    QTest::newRow("sign inside the number ignored")
        << int(Qt::Key_End) << "-" << plain << "19,00 %" << 19.0 << "19,00 %";
    QTest::newRow("no third decimal at the end")
        << int(Qt::Key_End) << "25" << plain << "19,00 %" << 19.0 << "19,00 %";
    // Home puts the cursor before "19", where another integer digit is allowed.
    QTest::newRow("digits before the separator still go in")
        << int(Qt::Key_Home) << "1" << plain << "119,00 %" << 119.0 << "119,00 %";
    // The comma is refused in front of the existing separator, then "2" goes in: 219,00 %.
    QTest::newRow("separator in front of a separator ignored")
        << int(Qt::Key_Home) << ",2" << plain << "219,00 %" << 219.0 << "219,00 %";
}

void TestWidgets::typing()
{
    QFETCH(int, firstKey);
    QFETCH(QString, input);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, textWhileEditing);
    QFETCH(double, value);
    QFETCH(QString, textAfterLeaving);

    TRateEdit* edit = form_->edits[1];
    // Setting 19 and giving focus with a Tab reason makes every row start from "19,00 %" with the
    // number selected.
    edit->setValue(19);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    // Home, End or Backspace first moves the cursor or clears the selection before the input is
    // typed.
    if (firstKey != Qt::Key_unknown)
        QTest::keyClick(edit, Qt::Key(firstKey));
    QTest::keyClicks(edit, input, modifiers);
    QCOMPARE(edit->text(), textWhileEditing);
    QCOMPARE(edit->Value(), value);

    // Moving the focus away triggers the reformatting that the last column checks.
    form_->edits[2]->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form_->edits[2]);
    QCOMPARE(edit->text(), textAfterLeaving);
}

void TestWidgets::clipboardShortcutsStillWork()
{
    TRateEdit* source = form_->edits[0];
    TRateEdit* target = form_->edits[1];
    source->setValue(7.5);
    // Selects the four characters "7,50", leaving out the " %" suffix.
    source->setSelection(0, 4);
    QTest::keySequence(source, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), "7,50");

    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // The Tab focus has selected the target's "0,00", so the paste replaces it and keeps the
    // suffix.
    QTest::keySequence(target, QKeySequence::Paste);
    QCOMPARE(target->text(), "7,50 %");
    QCOMPARE(target->Value(), 7.5);

    // Undo restores the text from before the paste.
    QTest::keySequence(target, QKeySequence::Undo);
    QCOMPARE(target->text(), "0,00 %");
}

void TestWidgets::pasting_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("behindSuffix"); // else over the selected number
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("number") << "7,5" << false << "7,5 %" << 7.5;
    // The pasted "7,50 %" replaces only the selected number and the original suffix stays, giving
    // two suffixes; Value still reads 7.5.
    QTest::newRow("number with its suffix") << "7,50 %" << false << "7,50 % %" << 7.5;
    // A pasted point is kept as it is, unlike a typed point, which becomes a comma.
    QTest::newRow("point as separator") << "7.25" << false << "7.25 %" << 7.25;
    // Refused pastes change nothing, as a refused key does.
    QTest::newRow("third decimal") << "7,125" << false << "19,00 %" << 19.0;
    QTest::newRow("letters") << "abc" << false << "19,00 %" << 19.0;
    QTest::newRow("two separators") << "1,2,3" << false << "19,00 %" << 19.0;
    // The grouped form is refused on paste, although Value can read it when set from code.
    QTest::newRow("group separator") << "1.234,5" << false << "19,00 %" << 19.0;
    // With the cursor behind the suffix, any paste there is refused.
    QTest::newRow("behind the suffix") << "5" << true << "19,00 %" << 19.0;
}

void TestWidgets::pasting()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, behindSuffix);
    QFETCH(QString, text);
    QFETCH(double, value);

    TRateEdit* edit = form_->edits[1];
    edit->setValue(19);
    edit->setFocus(Qt::TabFocusReason); // selects the number
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Moves the cursor to the end without selecting, which drops the selection that focus made.
    if (behindSuffix)
        edit->end(false);
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->Value(), value);
}

void TestWidgets::setValueFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("readBack");

    QTest::newRow("standard rate") << 19.0 << "19,00 %" << 19.0;
    QTest::newRow("reduced rate") << 7.5 << "7,50 %" << 7.5;
    QTest::newRow("zero") << 0.0 << "0,00 %" << 0.0;
    QTest::newRow("negative") << -3.25 << "-3,25 %" << -3.25;
    QTest::newRow("above 100") << 150.0 << "150,00 %" << 150.0;
    QTest::newRow("no group separator") << 1234.5 << "1234,50 %" << 1234.5;
    // The value is rounded to two decimals, and the number read back is the rounded one: 16.004
    // gives 16,00 and 16.
    QTest::newRow("rounded to two decimals") << 16.004 << "16,00 %" << 16.0;
    // -0.001 rounds to -0,00, which is shown and read as a plain 0.
    QTest::newRow("no negative zero") << -0.001 << "0,00 %" << 0.0;
}

void TestWidgets::setValueFormats()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, readBack);

    // Set while another control has the focus, as a page does on loading.
    TRateEdit* edit = form_->edits[3];
    // edits[3] does not have the focus (init gave it to edits[0]), so the full format is applied
    // at once.
    edit->setValue(value);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->Value(), readBack);
}

void TestWidgets::changedFiresOnEveryChange()
{
    TRateEdit* edit = form_->edits[0];
    // Counts every emission of the edit's changed signal.
    QSignalSpy spy(edit, &TRateEdit::changed);

    edit->setValue(19);
    QCOMPARE(spy.count(), 1);
    edit->setValue(19); // same text: QLineEdit alone would stay silent
    QCOMPARE(spy.count(), 2);
    edit->setValue(19.001); // different number, same text
    QCOMPARE(spy.count(), 3);

    edit->home(false); // behind "19,00" a digit would be a third decimal
    // The "5" goes in front of the number, so the text becomes 519,00 % and the count rises.
    QTest::keyClick(edit, Qt::Key_5);
    QCOMPARE(spy.count(), 4);
    QTest::keyClick(edit, Qt::Key_A); // swallowed: nothing changed
    QCOMPARE(spy.count(), 4);
    // The pad types into edits[0], which still has the focus, so a pad key counts like a typed
    // one.
    QVERIFY(clickKeys({"key1"}));
    QCOMPARE(spy.count(), 5);
}

void TestWidgets::valueReadsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blanks") << "   " << 0.0;
    QTest::newRow("suffix only") << " %" << 0.0;
    QTest::newRow("formatted") << "19,00 %" << 19.0;
    QTest::newRow("suffix without blank") << "7,5%" << 7.5;
    QTest::newRow("surrounding blanks") << "  7,5 %  " << 7.5;
    QTest::newRow("point as separator") << "7.5" << 7.5;
    QTest::newRow("plus sign") << "+3" << 3.0;
    // Reading accepts the point as a group separator here, although a paste of the same text is
    // refused.
    QTest::newRow("pasted with group separator") << "1.234,5" << 1234.5;
    QTest::newRow("pasted in front of the suffix") << "7,50 % %" << 7.5;
    // Text that cannot be read as a number reads as 0, never as part of it.
    QTest::newRow("two separators") << "1,2,3" << 0.0;
    QTest::newRow("words") << "neunzehn" << 0.0;
    // Anything after the suffix makes the whole text unreadable.
    QTest::newRow("junk after the suffix") << "19 %x" << 0.0;
    // Only typing is filtered; text from code is read as it would show.
    QTest::newRow("third decimal rounded up") << "7,125 %" << 7.13;
    QTest::newRow("third decimal rounded down") << "7,124" << 7.12;
}

void TestWidgets::valueReadsText()
{
    QFETCH(QString, text);
    QFETCH(double, value);

    TRateEdit* edit = form_->edits[3];
    // setText sets the text straight away, bypassing the typing and paste filter, so Value alone
    // decides the result.
    edit->setText(text);
    QCOMPARE(edit->Value(), value);
}

void TestWidgets::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("grey");

    QTest::newRow("app") << ":/icons/app.svg" << false;
    // Each named picture has a normal file and a _disabled file; app has only a normal one.
    for (const char* name : {"door", "floppy", "docs_plus", "docs_minus", "arrow_right", "arrow_left"}) {
        const QString base = QStringLiteral(":/icons/%1").arg(QLatin1String(name));
        QTest::newRow(name) << base + ".svg" << false;
        // mid(8) drops the ":/icons/" prefix, so rows are named like "door_disabled".
        QTest::newRow(qPrintable(base.mid(8) + "_disabled")) << base + "_disabled.svg" << true;
    }
}

void TestWidgets::pictures()
{
    QFETCH(QString, file);
    QFETCH(bool, grey);

    QSvgRenderer renderer(file);
    QVERIFY(renderer.isValid());
    // Every picture must be drawn on a 32 by 32 view box, the size LoadIcon is tested at.
    QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 32, 32));

    // Something is drawn, and its colours fit the state: a disabled look must
    // be free of colour, a normal one must have some.
    const QImage image = renderSvg(file).convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    int maxChroma = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels under half opacity, mostly anti-aliased edges, are neither counted nor
            // checked for colour.
            if (c.alpha() < 128)
                continue;
            ++visible;
            // Chroma is the spread between the highest and lowest channel: (200, 100, 50) gives
            // 150, and any grey gives 0.
            const int chroma =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            maxChroma = std::max(maxChroma, chroma);
        }
    }
    // More than a quarter of the 1024 pixels, that is over 256, must be drawn.
    QVERIFY2(visible > 32 * 32 / 4, qPrintable(QStringLiteral("only %1 pixels drawn").arg(visible)));
    // Up to 4 is allowed in a disabled look for rounding in the rendering; a normal look needs at
    // least 60.
    if (grey)
        QVERIFY2(maxChroma <= 4, qPrintable(QStringLiteral("colour %1 in a disabled look").arg(maxChroma)));
    else
        QVERIFY(maxChroma >= 60);
}

void TestWidgets::loadIconUsesDrawnDisabledLook_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"door", "floppy", "docs_plus", "docs_minus", "arrow_right", "arrow_left"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestWidgets::loadIconUsesDrawnDisabledLook()
{
    QFETCH(QString, name);

    // Both modes are read at pixel ratio 1 and compared pixel for pixel with direct renders of the
    // two SVG files.
    const QIcon icon = widgets::LoadIcon(name);
    QVERIFY(!icon.isNull());
    const auto pixels = [&](QIcon::Mode mode) {
        return icon.pixmap(QSize(32, 32), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QCOMPARE(pixels(QIcon::Normal),
             renderSvg(QStringLiteral(":/icons/%1.svg").arg(name)).convertToFormat(QImage::Format_ARGB32));
    // The disabled pixmap must be the drawn _disabled file, not a greyed copy of the normal
    // picture.
    QCOMPARE(pixels(QIcon::Disabled), renderSvg(QStringLiteral(":/icons/%1_disabled.svg").arg(name))
                                          .convertToFormat(QImage::Format_ARGB32));
}

// A scaled touch screen gets the picture at its own pixel size, drawn once: not a 32 px
// picture blown up, nor one scaled twice. The application icon has no disabled drawing and
// is greyed as Qt greys any other.
void TestWidgets::loadIconFitsTheScreensPixelRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1") << 1.0 << 32;
    // 32 logical pixels times 1.25 gives 40 device pixels.
    QTest::newRow("1.25") << 1.25 << 40;
    QTest::newRow("2") << 2.0 << 64;
}

void TestWidgets::loadIconFitsTheScreensPixelRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(int, pixels);

    const QIcon icon = widgets::LoadIcon(QStringLiteral("floppy"));
    const QPixmap pm = icon.pixmap(QSize(32, 32), ratio);
    QCOMPARE(pm.size(), QSize(pixels, pixels));
    // The pixmap carries the ratio, so it still lays out as 32 logical pixels.
    QCOMPARE(pm.devicePixelRatio(), ratio);

    const QIcon app = widgets::LoadIcon(QStringLiteral("app"));
    // With no disabled file, the disabled pixmap still has to differ from the normal one.
    QVERIFY(app.pixmap(QSize(32, 32), ratio, QIcon::Disabled).toImage() !=
            app.pixmap(QSize(32, 32), ratio, QIcon::Normal).toImage());
}

void TestWidgets::loadIconOfUnknownNameIsNull()
{
    // A name with no picture gives a null icon.
    QVERIFY(widgets::LoadIcon(QStringLiteral("no_such_picture")).isNull());
    // The application icon has no disabled drawing and must still load.
    QVERIFY(!widgets::LoadIcon(QStringLiteral("app")).isNull());
}

// The open list's current row, a row under the mouse and a plain row, as painted.
void TestWidgets::lookupListRowsAreReadable()
{
    LookupForm form;
    QVERIFY(form.show());
    // The list opens with row 2 current, the "7,00 %" that key 30 picked.
    form.box->showPopup();
    QAbstractItemView* list = form.box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    QCOMPARE(list->currentIndex().row(), 2);

    // Grabs just the row's rectangle from the viewport and measures its text against its own
    // background.
    auto rowContrast = [list](int row, QString* what) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return TextContrast(list->viewport()->grab(rect).toImage(), what);
    };
    QString what;
    // 4.5:1 is the least contrast body text needs under the guidelines Contrast follows.
    QVERIFY2(rowContrast(2, &what) >= 4.5, qPrintable(QStringLiteral("current row: ") + what));
    QVERIFY2(rowContrast(0, &what) >= 4.5, qPrintable(QStringLiteral("plain row: ") + what));

    const QPoint onFifth = list->visualRect(list->model()->index(4, 0)).center();
    // Moving the mouse over row 4 makes it the current row, which is painted like a highlight.
    QTest::mouseMove(list->viewport(), onFifth);
    QTRY_COMPARE(list->currentIndex().row(), 4);
    QVERIFY2(rowContrast(4, &what) >= 4.5, qPrintable(QStringLiteral("hovered row: ") + what));
    // Hovering points, it does not pick.
    QCOMPARE(form.box->currentText(), QStringLiteral("7,00 %"));
    // Closes the popup before the form and its box are destroyed.
    form.box->hidePopup();
}

void TestWidgets::lookupBoxShowsItsFocus()
{
    LookupForm form;
    QVERIFY(form.show());
    QWidget* other = form.window.findChild<QLineEdit*>();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Snapshot taken while the line edit holds the focus, to compare with the focused look.
    const QImage without = form.box->grab().toImage();

    form.box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.box->hasFocus());
    const QImage with = form.box->grab().toImage();
    QVERIFY(with != without);
    // All around the edge, in a colour that stands out against the cream face (3:1 is the
    // least a cue other than text needs).
    const QColor cream(255, 251, 240);
    const int h = with.height();
    const int w = with.width();
    // Samples one pixel in from each side: the middle of the left and right edges, and a quarter
    // of the way along the top and bottom.
    for (const QPoint& edge : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 4, 1), QPoint(w / 4, h - 2)}) {
        const QColor painted = with.pixelColor(edge);
        QVERIFY2(Contrast(painted, cream) >= 3.0,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(painted.name()).arg(edge.x()).arg(edge.y())));
    }
}

void TestWidgets::lookupArrowKeysPickAtOnce_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("texts"); // after each key
    QTest::addColumn<QList<int>>("picked");

    const QList<int> down{Qt::Key_Down};
    // Starting from key 30 in row 2, Down moves to row 3, "10,70 %", key 40.
    QTest::newRow("closed, down") << false << down << QStringList{"10,70 %"} << QList<int>{40};
    QTest::newRow("closed, up twice") << false << QList<int>{Qt::Key_Up, Qt::Key_Up}
                                      << QStringList{"5,50 %", "0,00 %"} << QList<int>{20, 10};
    QTest::newRow("open, down") << true << down << QStringList{"10,70 %"} << QList<int>{40};
    QTest::newRow("open, down, down, up")
        << true << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
        << QStringList{"10,70 %", "19,00 %", "10,70 %"} << QList<int>{40, 50, 40};
    QTest::newRow("open, home") << true << QList<int>{Qt::Key_Home} << QStringList{"0,00 %"} << QList<int>{10};
    // End picks row 4, key 50. Down at the last row changes nothing and announces nothing, so 50
    // is announced once.
    QTest::newRow("open, down past the end")
        << true << QList<int>{Qt::Key_End, Qt::Key_Down} << QStringList{"19,00 %", "19,00 %"} << QList<int>{50};
}

void TestWidgets::lookupArrowKeysPickAtOnce()
{
    QFETCH(bool, open);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, picked);

    LookupForm form;
    QVERIFY(form.show());
    form.box->setFocus();
    QTRY_VERIFY(form.box->hasFocus());
    // Records every KeyPicked signal, whose first argument is the key picked.
    QSignalSpy spy(form.box, &TDBLookupComboBox::KeyPicked);
    QWidget* target = form.box;
    if (open) {
        // Alt+Down opens the list; from then on the keys go to the open view instead of the box.
        QTest::keyClick(form.box, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(form.box->view()->isVisible());
        target = form.box->view();
    }
    for (int i = 0; i < keys.size(); ++i) {
        QTest::keyClick(target, Qt::Key(keys[i]));
        // The box's text must follow each key at once, not only when the list closes.
        QCOMPARE(form.box->currentText(), texts[i]);
    }
    auto pickedKeys = [&spy] {
        QList<int> keys;
        for (const QList<QVariant>& call : spy)
            keys << call.at(0).toInt();
        return keys;
    };
    QCOMPARE(pickedKeys(), picked);
    // The box's key afterwards is the last one announced.
    QCOMPARE(form.box->KeyValue(), std::optional<int>(picked.last()));
    if (open) {
        // Return closes the list on the row already picked: nothing new to announce.
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_VERIFY(!form.box->view()->isVisible());
        QCOMPARE(form.box->currentText(), texts.last());
        QCOMPARE(pickedKeys(), picked);
    }
}

// A chain's save runs to six digits: they are grouped as the user writes them.
void TestWidgets::saveProgressCountsInTheUsersDigits()
{
    const int showAfter = widgets::TSaveProgress::ShowAfterMs;
    // The static delay is set to 0 so the progress shows at once, and it is put back after the
    // inner scope has destroyed the progress.
    widgets::TSaveProgress::ShowAfterMs = 0;
    {
        widgets::TSaveProgress progress(QStringLiteral("Artikel werden gespeichert"), &form_->window);
        // The Text and CountsText checked below show these as 1.500 of 100.000 done, 1.400 saved
        // and 100 failed; the remaining 98.500 is 100.000 minus 1.500.
        QVERIFY(progress.Step({1500, 100000, 1400, 100}));
        // Grouping with dots comes from the German default locale that main sets.
        QCOMPARE(progress.Text(), QStringLiteral("Artikel werden gespeichert\n1.500 von 100.000"));
        // Only the start of the counts text is checked.
        QVERIFY2(progress.CountsText().startsWith(
                     QStringLiteral("gespeichert: 1.400, fehlgeschlagen: 100\nverbleibend: 98.500")),
                 qPrintable(progress.CountsText()));
    }
    widgets::TSaveProgress::ShowAfterMs = showAfter;
}

int main(int argc, char** argv)
{
    // A platform chosen by the caller wins; otherwise the offscreen platform lets the tests run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The German default locale gives the comma decimals and dot grouping that the data tables
    // expect.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Called before qExec, ahead of every test slot, including the picture tests that open :/icons
    // paths.
    widgets::InitResources();
    TestWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_widgets.moc"
