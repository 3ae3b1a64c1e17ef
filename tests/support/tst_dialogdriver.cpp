#include "testmain.h"
#include "testsupport.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

// A message box of that title with an OK button, run modally over `parent`.
void runBox(const QString &title, QWidget *parent = nullptr)
{
    QMessageBox box(QMessageBox::Information, title, title, QMessageBox::Ok, parent);
    box.exec();
}

QStringList titles(const DialogDriver &driver)
{
    QStringList out;
    for (const DialogDriver::Seen &s : driver.seen)
        out << s.title;
    return out;
}

} // namespace

// The driver answers the dialogs of every other test: each dialog that comes once, however
// slowly a busy machine brings it.
class TestDialogDriver : public QObject
{
    Q_OBJECT
private slots:
    void lateDialogAnswered();
    void dialogBeneathAnsweredOnce();
    void unansweredDialogRejected_data();
    void unansweredDialogRejected();
};

void TestDialogDriver::lateDialogAnswered()
{
    DialogDriver driver(100);
    driver.clickButton("OK");
    // The program busy for longer than the time-out before its dialog comes.
    QThread::msleep(300);
    runBox("late");
    QVERIFY(driver.finished());
    QCOMPARE(titles(driver), QStringList{"late"});
}

void TestDialogDriver::dialogBeneathAnsweredOnce()
{
    DialogDriver driver;
    // The outer dialog asks a question and, once it is answered, goes on by itself.
    driver.then([](QWidget *outer) {
        runBox("inner", outer);
        static_cast<QDialog *>(outer)->accept();
    });
    driver.then([](QWidget *inner) {
        qobject_cast<QMessageBox *>(inner)->button(QMessageBox::Ok)->click();
        // A busy machine comes back to the dialog beneath a while later, and the driver looks
        // in between.
        QTest::qWait(100);
    });
    driver.clickButton("OK");
    QDialog outer;
    outer.setWindowTitle("outer");
    outer.exec();
    runBox("after");
    QVERIFY(driver.finished());
    QCOMPARE(titles(driver), QStringList({"outer", "inner", "after"}));
}

void TestDialogDriver::unansweredDialogRejected_data()
{
    QTest::addColumn<bool>("first"); // a dialog before, answered by a step
    QTest::addColumn<bool>("step");  // a step that leaves its dialog open
    QTest::newRow("no step") << false << false;
    QTest::newRow("one more than the steps") << true << false;
    QTest::newRow("left open by its step") << false << true;
}

// A dialog nobody answers is seen all the same, so a test that expects no question finds the
// one that comes.
void TestDialogDriver::unansweredDialogRejected()
{
    QFETCH(bool, first);
    QFETCH(bool, step);
    DialogDriver driver(100);
    if (first) driver.clickButton("OK");
    if (step) driver.then([](QWidget *) {});
    if (first) runBox("first");
    // Comes back once the driver has closed it; a hang here is the fault.
    runBox("extra");
    QVERIFY(driver.finished());
    QCOMPARE(titles(driver), first ? QStringList({"first", "extra"}) : QStringList{"extra"});
    QCOMPARE(driver.seen.last().text, QString("extra"));
}

TOLVANE_TEST_MAIN(TestDialogDriver)
#include "tst_dialogdriver.moc"
