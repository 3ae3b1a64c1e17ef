#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QAbstractItemView;
class QLineEdit;
class QWidget;

// A game folder in a temporary directory, removed with the object.
class TempGame
{
public:
    TempGame();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.path() + "/" + relative; }
    // Writes a file under the folder, making its folders.
    void write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

// Everything written to file descriptor 2 while the object lives.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    // What was written so far; stops the capture.
    QString text();

private:
    void stop();
    int m_saved = -1;
    QString m_path;
    QString m_text;
    bool m_done = false;
};

// Answers modal dialogs and popups from a timer, as there is no user: each step waits for a
// modal widget, however long it takes to come, and runs its action. Every such widget that
// comes while the driver lives is recorded in `seen` with its title and text, whether a step
// answers it, no step does, or another driver does, so an empty `seen` means nothing was asked. A
// widget that no step answers (one more than the steps, or one that its step left open) is rejected
// once it has been up for the time-out, and whatever is still open when the driver is destroyed is
// rejected too, so no test can hang on one.
class DialogDriver
{
public:
    struct Seen
    {
        QString title;
        QString text;
    };
    using Action = std::function<void(QWidget *)>;

    explicit DialogDriver(int timeoutMs = 5000);
    ~DialogDriver();

    // Adds a step; steps run in order, one per modal widget that appears while one is left.
    void then(const Action &action);
    // Shorthand: click the button whose text is `button` in a message box.
    void clickButton(const QString &button);
    // Shorthand: in a file dialog, type `path` into its file name edit and press Return.
    void chooseFile(const QString &path);
    // Shorthand: reject whatever is shown.
    void reject();
    // Shorthand: close it as its title-bar button does (see closeFromTitleBar).
    void closeWindow();
    // Shorthand: press Escape in it.
    void pressEscape();
    // Shorthand: "close button" or "Escape" as above, any other text a button to click.
    void answer(const QString &how);

    QList<Seen> seen;
    bool finished() const { return m_next >= m_steps.size(); }

private:
    void poll();
    QList<Action> m_steps;
    int m_next = 0;
    int m_timeout;
    // The widgets seen that are still up. A dialog under the one answered last is the active
    // one again for a moment once that one closes, before it goes on itself: it is no new
    // dialog. Cleared when a widget goes: two boxes made one after the other in one function
    // can share an address.
    QList<QPointer<QWidget>> m_known;
    // The widget up that no step answers, and since when.
    QPointer<QWidget> m_left;
    class QTimer *m_timer = nullptr;
    class QElapsedTimer *m_clock = nullptr;
};

// Closes a top-level widget as the window manager's close button does: the close event comes
// from the window system, spontaneous, through the widget's window.
void closeFromTitleBar(QWidget *w);

// Replaces a line edit's text with `text` as the user does: its window active, Ctrl+A, then the
// text typed key by key.
void retype(QLineEdit *edit, const QString &text);

// The keys that move a list's highlight, as a table of cases: the column "keys" holds a key's
// name (Down, End, Home) or text typed into the list; `typeAhead` is the name that type-ahead
// finds in row 1, "from" and "to" the rows before and after.
void listKeyRows(const QString &typeAhead);
// Sends `keys` to `list` as real key events, one word after the other: a key's name (Down, End,
// Home, Tab), maybe after "Shift+", or text typed.
void pressListKeys(QWidget *list, const QString &keys);

// Drags across a list's rows with the left button held, as a hand does: pressed on the first of
// `rows`, moved over each of the others in turn, released on the last. A row past the last is
// the empty room below the rows.
void dragListRows(QAbstractItemView *list, const QList<int> &rows);
// Such drags as a table of cases: "open" is the row chosen before (-1 for none), "rows" the
// drag's path and "announced" the rows the list chooses on the way, in order.
void listDragRows();

// The real game files kept beside the project; empty when they are not there.
QString realDataPath(const QString &relative = QString());
