#pragma once

#include <QColor>
#include <QComboBox>

#include <optional>

namespace widgets {

// A drop-down box that shows and picks a key from a list (a model whose rows carry a key in
// `keyRole` and a text to show). It shows the row of the key it is given and stays empty
// for a key the list does not have; the user's pick is announced with the picked key.
//
// A pick made with the arrow keys counts at once, also in the open list: the box's text and
// KeyPicked follow every step, not only the closing Return. KeyPicked comes only when the
// key changes.
class TDBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The colours of the open list's current and hovered row, and of the focus frame.
    static const QColor HighlightColor;
    static const QColor HighlightTextColor;
    static const QColor FocusFrameColor;

    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    void SetListSource(QAbstractItemModel* list, int keyRole);
    // The key whose row is shown; none shows an empty box.
    void SetKeyValue(std::optional<int> key);
    std::optional<int> KeyValue() const { return m_key; }

    void showPopup() override;

signals:
    void KeyPicked(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowKey();
    void Pick(int row);

    int m_keyRole = Qt::UserRole;
    std::optional<int> m_key;
    bool m_updating = false;
    bool m_listKey = false; // a key press in the open list is being handled
};

} // namespace widgets
