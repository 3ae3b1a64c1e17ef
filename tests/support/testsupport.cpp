/*
 * Helpers shared by the tests. TempGame writes and reads fixture files under a temporary folder,
 * and StderrCapture sends descriptor 2 into a temporary file until it is stopped, then returns
 * what was written. DialogDriver polls every 20 ms for a popup or modal widget and answers each
 * new one with the next queued action. Free functions fill table-driven rows for list keys and
 * drags, press keys or drag across list rows, close a window as its title bar would, retype a line
 * edit, and find the real game folder set at build time.
 */
#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#ifndef TOLVANE_REALDATA
// With no folder given at build time, realDataPath returns an empty string and the tests that need
// real files skip.
#define TOLVANE_REALDATA ""
#endif

TempGame::TempGame()
{
    m_dir.setAutoRemove(true);
}

void TempGame::write(const QString &relative, const QByteArray &bytes) const
{
    const QString path = file(relative);
    // Parent folders are made first, so a nested path such as data/gta_vc.dat can be written into
    // a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open or a short write stops the whole run, because later checks against a
    // half-written fixture would mean nothing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

QByteArray TempGame::read(const QString &relative) const
{
    QFile f(file(relative));
    // A file that is missing or cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

StderrCapture::StderrCapture()
{
    // Flushed first, so text buffered before the capture still reaches the real stderr and not the
    // file.
    std::fflush(stderr);
    m_path = QDir::tempPath() + QStringLiteral("/stderr-XXXXXX");
    QByteArray name = QFile::encodeName(m_path);
    // mkstemp replaces the XXXXXX in place, so the actual file name is read back from the buffer.
    const int fd = mkstemp(name.data());
    m_path = QFile::decodeName(name);
    // A copy of the old stderr is kept for stop to restore; once descriptor 2 points at the file,
    // the descriptor mkstemp returned is no longer needed.
    m_saved = dup(2);
    dup2(fd, 2);
    close(fd);
}

StderrCapture::~StderrCapture()
{
    stop();
}

void StderrCapture::stop()
{
    // Guarded so that both text() and the destructor can call it: the file is read and removed
    // once, and later text() calls return the stored text.
    if (m_done) return;
    m_done = true;
    // Output still buffered must reach the file before descriptor 2 is put back.
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly)) m_text = QString::fromLocal8Bit(f.readAll());
    f.remove();
}

QString StderrCapture::text()
{
    stop();
    return m_text;
}

DialogDriver::DialogDriver(int timeoutMs) : m_timeout(timeoutMs)
{
    m_clock = new QElapsedTimer;
    m_clock->start();
    m_timer = new QTimer;
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer->start();
}

DialogDriver::~DialogDriver()
{
    m_timer->stop();
    delete m_timer;
    delete m_clock;
    // Nothing may stay open behind a finished test.
    while (QWidget *w = QApplication::activeModalWidget()) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
        QApplication::processEvents();
        if (QApplication::activeModalWidget() == w) break;
    }
}

void DialogDriver::then(const Action &action)
{
    m_steps.append(action);
}

void DialogDriver::clickButton(const QString &button)
{
    then([button](QWidget *w) {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // Mnemonic ampersands are stripped before comparing, so a button labelled "&OK"
            // matches "OK"; when nothing matches, the dialog is rejected so the test does not
            // stall on it.
            if (b->text().remove(QLatin1Char('&')) == button) {
                b->click();
                return;
            }
        }
        qWarning("no button %s", qPrintable(button));
        if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
    });
}

void DialogDriver::chooseFile(const QString &path)
{
    then([path](QWidget *w) {
        // Looked up by object name among the dialog's children; without such an edit the dialog is
        // rejected and no file is chosen.
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            qWarning("no file name edit");
            if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
            return;
        }
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

void DialogDriver::reject()
{
    then([](QWidget *w) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    });
}

void DialogDriver::closeWindow()
{
    then([](QWidget *w) { closeFromTitleBar(w); });
}

void DialogDriver::pressEscape()
{
    then([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
}

void DialogDriver::answer(const QString &how)
{
    // The two fixed phrases choose a way of closing; any other text is taken as a button label.
    if (how == QLatin1String("close button"))
        closeWindow();
    else if (how == QLatin1String("Escape"))
        pressEscape();
    else
        clickButton(how);
}

// Each row gives the starting row, the keys to press and the row expected afterwards; the
// type-ahead text comes from the caller because it depends on the list's items.
void listKeyRows(const QString &typeAhead)
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("to");
    QTest::newRow("Down") << 0 << "Down" << 1;
    QTest::newRow("End") << 0 << "End" << 1;
    QTest::newRow("Home") << 1 << "Home" << 0;
    // Shift moves the cursor before it selects.
    QTest::newRow("Shift+Down") << 0 << "Shift+Down" << 1;
    QTest::newRow("type-ahead") << 0 << typeAhead << 1;
}

void pressListKeys(QWidget *list, const QString &keys)
{
    static const QHash<QString, Qt::Key> named = {{QStringLiteral("Down"), Qt::Key_Down},
                                                  {QStringLiteral("End"), Qt::Key_End},
                                                  {QStringLiteral("Home"), Qt::Key_Home},
                                                  {QStringLiteral("Tab"), Qt::Key_Tab}};
    // Keys are separated by spaces. A table name, with an optional Shift+ prefix, becomes one key
    // press; anything else is typed as text, so "Shift+Down" presses Down with Shift and "b" types
    // b.
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool shift = key.startsWith(QLatin1String("Shift+"));
        const QString name = shift ? key.mid(6) : key;
        if (named.contains(name))
            QTest::keyClick(list, named.value(name), shift ? Qt::ShiftModifier : Qt::NoModifier);
        else
            QTest::keyClicks(list, key);
    }
}

void dragListRows(QAbstractItemView *list, const QList<int> &rows)
{
    QWidget *viewport = list->viewport();
    // A row past the last is the empty room below the rows, as far down as that row would be.
    const auto centre = [list](int row) {
        const int last = list->model()->rowCount() - 1;
        const QRect r = list->visualRect(list->model()->index(qMin(row, last), 0));
        return r.center() + QPoint(0, r.height() * qMax(0, row - last));
    };
    for (int row : rows)
        QVERIFY(viewport->rect().contains(centre(row)));
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(rows.first()));
    // While a button is held, QTest's moves carry it, as a hand's drag does.
    for (int i = 1; i < rows.size(); ++i)
        QTest::mouseMove(viewport, centre(rows.at(i)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(rows.last()));
}

void listDragRows()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("announced");
    QTest::newRow("down two and back")
        << -1 << QList<int>{0, 1, 2, 1, 0} << QList<int>{0, 1, 2, 1, 0};
    QTest::newRow("two rows at once") << -1 << QList<int>{0, 2, 0} << QList<int>{0, 2, 0};
    QTest::newRow("up and back") << -1 << QList<int>{2, 1, 0, 1, 2} << QList<int>{2, 1, 0, 1, 2};
    // Back on the row chosen before the press, the release is no click that chooses it again.
    QTest::newRow("from the open file") << 0 << QList<int>{0, 1, 2, 1, 0} << QList<int>{1, 2, 1, 0};
    // Pressed in the room below the rows, the drag chooses the rows it highlights as it goes.
    QTest::newRow("from below the rows") << 0 << QList<int>{3, 1, 0} << QList<int>{1, 0};
}

void closeFromTitleBar(QWidget *w)
{
    // Closing through the window handle goes the same way as the title bar's close button; a
    // widget without a native window is closed directly.
    if (QWindow *window = w->windowHandle())
        window->close();
    else
        w->close();
}

void retype(QLineEdit *edit, const QString &text)
{
    // The window is activated and the edit focused so the key events reach it; Ctrl+A selects the
    // old text, so the typed text replaces it.
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

void DialogDriver::poll()
{
    // A popup takes priority over a modal widget.
    QWidget *w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    // Widgets that were deleted or hidden are dropped, so a dialog shown again counts as a new
    // one.
    m_known.removeIf([](const QPointer<QWidget> &a) { return !a || !a->isVisible(); });
    if (!w || !w->isVisible()) {
        m_left = nullptr;
        return;
    }
    if (!m_known.contains(w)) {
        // Every widget that comes is seen, answered or not: a test that expects no question
        // sees the one that comes all the same.
        m_known.append(w);
        Seen s;
        s.title = w->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(w)) s.text = box->text();
        seen.append(s);
        // With no queued step left, the widget stays unanswered and its time-out starts counting
        // now.
        if (finished()) {
            m_left = w;
            m_clock->restart();
            return;
        }
        m_left = nullptr;
        // Steps are used in queue order, one for each new widget.
        const Action action = m_steps.at(m_next++);
        // Let the dialog finish showing before it is answered; it may be gone by then.
        const QPointer<QWidget> shown(w);
        QTimer::singleShot(0, [action, shown] {
            if (shown) action(shown);
        });
        return;
    }
    // The time-out counts from when such a widget came up, never from an earlier one: a slow
    // machine takes its time over a dialog that is answered, or that another driver answers.
    if (w != m_left) {
        m_left = w;
        m_clock->restart();
        return;
    }
    // For example, with a 500 ms timeout and a 20 ms poll, an unanswered widget is dealt with at
    // the first poll after 500 ms have passed, about 520 ms after its clock started.
    if (m_clock->elapsed() <= m_timeout) return;
    qWarning("dialog driver timed out; rejecting %s", qPrintable(w->windowTitle()));
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

QString realDataPath(const QString &relative)
{
    // Empty when no folder was configured or it does not exist; an empty relative path gives the
    // root itself, otherwise root/relative.
    const QString root = QStringLiteral(TOLVANE_REALDATA);
    if (root.isEmpty() || !QFileInfo::exists(root)) return QString();
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}
