#pragma once

#include <QLineEdit>

namespace widgets {

// The search field above an article list: it emits the text as it is typed, and Escape
// empties it. Wire SearchTextChanged to the grid's SetFilterText.
class TSearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TSearchField(QWidget* parent = nullptr);

signals:
    void SearchTextChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace widgets
