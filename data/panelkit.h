#pragma once

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

class QAbstractItemView;

// What the panels and windows share: their button rows, the rules for the user's answers and
// presses, where their dialogs open, and the dialog that names a new file.
namespace PanelKit {

// The placement and definition editors stay on top of every other window. A dialog that
// belonged to a window beneath them would open hidden behind them and, being modal, leave the
// program looking frozen. So while such a window is up, the dialogs belong to it (a window
// manager keeps a dialog above the window it belongs to); else to the caller's own window, or
// to none when the caller is null.
QWidget *dialogParent(QWidget *caller);

// The flags that keep a dialog whose parent is `parent` (dialogParent's window) on top when that
// window stays on top, for window managers that keep a dialog above its window only within the
// dialog's own layer.
Qt::WindowFlags aboveFlags(const QWidget *parent);

// The same for a dialog already made. Call it before the dialog is shown. The toolkit sets a
// window flag by setting the dialog's parent again, and a dialog that holds an OpenGL widget
// then marks its parent window as holding one too: a window without one of its own is from then
// on no longer drawn where it is uncovered. Such a dialog takes aboveFlags when it is made.
void keepAbove(QWidget *dialog);

// A message box above the editors, as QMessageBox's static functions make one; returns the
// button pressed.
QMessageBox::StandardButton
message(QWidget *caller, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A row of buttons kept at their natural size, under the rows before it.
inline QHBoxLayout *buttonRow(QVBoxLayout *layout)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    layout->addWidget(w, 0);
    return row;
}

// A button of such a row: at most its natural size, and at least what its icon and text need.
QPushButton *button(QHBoxLayout *row, const char *icon, const char *text,
                    const char *name = nullptr);

// The bar of a panel's tabs, which can tell what a tab shows once its name is shortened.
class CPanelTabBar : public QTabBar
{
    Q_OBJECT
public:
    using QTabBar::QTabBar;
    // The text the tab is drawn with.
    QString shownText(int index) const;
};

// The tabs of a panel, which may be narrower than their names together. Scroll arrows would
// leave only the first tab or two in view; so every tab stays in the bar, a name that does not
// fit is shortened at its end, and each tab has its whole name as its tooltip.
class CPanelTabs : public QTabWidget
{
public:
    explicit CPanelTabs(QWidget *parent = nullptr);

protected:
    void tabInserted(int index) override;
};

// Asks Yes/No; true only on Yes. Escape and the box's close button answer No, so closing a
// question never writes or deletes anything.
bool ask(QWidget *caller, QMessageBox::Icon icon, const QString &title, const QString &text);

// A press with Ctrl or Shift extends a list's selection by the view's own rule.
inline bool extendingSelection()
{
    return QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
}

// What a panel's list works on: its current row while that row is highlighted, however it got
// there (a click, the arrow keys, Home and End, type-ahead, code). The list's cursor alone is
// not enough: focus coming in by Tab puts it on the first row without highlighting it, and a
// Ctrl-click takes the highlight off the current row.
class CRowFollower : public QObject
{
public:
    // `chosen` runs when the row changes, and when the user clicks the row already chosen.
    CRowFollower(QAbstractItemView *view, std::function<void()> chosen);
    // The chosen row, -1 for none.
    int row() const;
    static int row(const QAbstractItemView *view);
    // Runs `refill` without announcing what it does to the list: a refill is no choice of the
    // user's, and the caller sees to a row that went with it.
    void refill(const std::function<void()> &refill);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void pressDone();
    // The view handles an event here, as it would have without the filter, and the row is
    // looked at once it has, not while it is part done; true, as the event is taken.
    bool handOn(const std::function<void()> &handle);
    static QModelIndex chosenIndex(const QAbstractItemView *view);
    QModelIndex chosenIndex() const;
    QAbstractItemView *m_view;
    std::function<void()> m_chosen;
    QPersistentModelIndex m_announced;
    QPersistentModelIndex m_atPress;
    bool m_quiet = false;
    bool m_pressing = false;
    bool m_handing = false; // the view is handling an event handed on by handOn
};

// Asks for the name of a new game file in the maps folder, with `extension` (".ipl") as the
// filter and `added` (".IPL") put on a name that lacks it in any case. Returns the path relative
// to the game folder with "/", or an empty text when the user cancelled or the name is refused:
// outside the game folder, or another file that the dialog did not ask about replacing (the
// user is told why).
QString newGameFile(QWidget *parent, const QString &folder, const QString &extension,
                    const QString &added);

} // namespace PanelKit
