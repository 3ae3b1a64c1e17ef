/*
 * Drives the item chooser dialog over the two-file fixture game and checks which definition it
 * reports and when OK is offered. Each test builds a DefinitionGame, hands its data to
 * CIDEChooser, and queues one DialogDriver step that runs once exec() shows the dialog. That step
 * clicks files and rows, copies what it sees into locals, then closes the dialog with a button or
 * reject(). The checks after exec() returns read those locals, so anything read from the open
 * dialog must be captured inside the step.
 */
#include "definitionfixture.h"
#include "idechooser.h"
#include "idemodel.h"
#include "testmain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

class TestIDEChooser : public QObject
{
    Q_OBJECT
private slots:
    void choosing_data();
    void choosing();
    void deletedFilesLeftOut();
};

void TestIDEChooser::choosing_data()
{
    QTest::addColumn<bool>("clickItem");
    QTest::addColumn<bool>("thenOtherFile");
    QTest::addColumn<QString>("button");
    // result is what exec() returns, 1 only when OK is clicked; chosen is the chooser's chosenId,
    // -1 until a row is clicked.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("chosen");
    QTest::newRow("cancel before any click") << false << false << "Cancel" << 0 << -1;
    QTest::newRow("closed before any click") << false << false << QString() << 0 << -1;
    // A Cancel after a click still leaves 21 in chosenId, though exec() returns 0.
    QTest::newRow("click, cancel") << true << false << "Cancel" << 0 << 21;
    QTest::newRow("click, OK") << true << false << "OK" << 1 << 21;
    // Opening B after the click empties the current row, yet 21 stays chosen and OK stays enabled.
    QTest::newRow("click, other file, OK") << true << true << "OK" << 1 << 21;
}

void TestIDEChooser::choosing()
{
    QFETCH(bool, clickItem);
    QFETCH(bool, thenOtherFile);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(int, chosen);
    DefinitionGame g;
    CIDEChooser chooser(nullptr, g.data.get());
    QCOMPARE(chooser.windowTitle(), QString("Item Chooser"));
    QCOMPARE(chooser.fileList->topLevelItemCount(), 2);
    QStringList listed;
    bool okBefore = true, okAfter = false;
    QString selected;
    DialogDriver driver;
    driver.then([&](QWidget *w) {
        QCOMPARE(w, &chooser);
        // The clicks below need the dialog painted, or visualRect gives no usable point.
        if (!QTest::qWaitForWindowExposed(&chooser)) qWarning("chooser not exposed");
        okBefore = chooser.okButton->isEnabled();
        if (clickItem) {
            clickFile(chooser.fileList, 0);
            // One list for both kinds, in file order.
            for (const TObjRow &r : qobject_cast<CIDEModel *>(chooser.itemList->model())->rows)
                listed << r.model;
            // The row click may write to stderr; the capture keeps that out of the test log.
            StderrCapture err;
            // Row 4 of A's combined list is clock, id 21: rows 0 to 2 are the three objs lines,
            // then neon at 3 and clock at 4.
            clickRow(chooser.itemList, 4);
        }
        if (thenOtherFile) {
            clickFile(chooser.fileList, 1);
            QCOMPARE(chooser.itemList->model()->rowCount(), 1);
            // The new list has no current row, so nothing in it counts as chosen.
            QVERIFY(!chooser.itemList->currentIndex().isValid());
        }
        okAfter = chooser.okButton->isEnabled();
        selected = chooser.selectedEdit->text();
        // An empty button column closes the dialog through reject(), as a window close would, with
        // no button pressed.
        if (button.isEmpty())
            chooser.reject();
        else
            for (QPushButton *b : chooser.findChildren<QPushButton *>())
                if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    });
    // exec() returns only after the driver step closes the dialog.
    QCOMPARE(chooser.exec(), result);
    QVERIFY(driver.finished());
    // OK starts disabled: nothing is chosen until a definition row is clicked.
    QVERIFY(!okBefore);
    QCOMPARE(chooser.chosenId, chosen);
    QCOMPARE(okAfter, clickItem);
    if (clickItem) {
        QCOMPARE(listed, QStringList({"road", "LODroad", "lamp", "neon", "clock"}));
        QCOMPARE(selected, QString("clock"));
        QCOMPARE(chooser.chosenModel, QString("clock"));
        QVERIFY(chooser.previewModel != nullptr);
    }
}

void TestIDEChooser::deletedFilesLeftOut()
{
    DefinitionGame g;
    {
        StderrCapture err;
        // Deletes file A in memory only; the chooser is built afterwards, so it sees the file
        // already marked gone.
        QVERIFY(g.data->deleteIDE(g.file(0).name));
    }
    CIDEChooser chooser(nullptr, g.data.get());
    // Only B is offered; its one definition is what a click lists.
    QCOMPARE(chooser.fileList->topLevelItemCount(), 1);
    QCOMPARE(chooser.fileList->topLevelItem(0)->text(0), g.file(1).name);
    QList<int> ids;
    // Attached before exec() so both file clicks' resets are counted.
    ResetWatch watch(chooser.itemModel);
    DialogDriver driver;
    driver.then([&](QWidget *) {
        if (!QTest::qWaitForWindowExposed(&chooser)) qWarning("chooser not exposed");
        clickFile(chooser.fileList, 0);
        for (const TObjRow &r : chooser.itemModel->rows)
            ids << r.id;
        // A second click on the same file still refills the list, giving the second reset.
        clickFile(chooser.fileList, 0);
        chooser.reject();
    });
    chooser.exec();
    QVERIFY(driver.finished());
    QCOMPARE(ids, QList<int>({12}));
    // Each click refills the list inside its reset.
    QCOMPARE(watch.resets, 2);
    QCOMPARE(watch.changedEarly, 0);
}

TOLVANE_TEST_MAIN(TestIDEChooser)
#include "tst_idechooser.moc"
