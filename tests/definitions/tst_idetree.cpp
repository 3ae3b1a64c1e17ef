/*
 * Exercises CIDETree, the IDE editing panel, against the fixture game: its file list, its two
 * definition lists for standard and time-controlled entries, the file and item buttons, and the
 * IDEView editors it opens. Panel extends the fixture with a shown panel, so every test starts
 * with files A and B loaded and no file open; open() clicks a file row as a user would. Any
 * question the panel asks is answered by a DialogDriver queued before the click that raises it,
 * and its seen list keeps each question's title and text in order. Editors are deleted later, so
 * flush() runs those deletes before a test counts them.
 */
#include "definitionfixture.h"
#include "gamefiles.h"
#include "idemodel.h"
#include "idetree.h"
#include "ideview.h"
#include "testmain.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <algorithm>

namespace {

struct Panel : DefinitionGame
{
    // The extra texts go to the fixture before it loads; the panel is shown and exposed so every
    // later click lands on painted geometry.
    explicit Panel(const GameFileTexts &more = {}) : DefinitionGame(2, more)
    {
        tree = std::make_unique<CIDETree>(nullptr, data.get());
        tree->resize(400, 700);
        tree->show();
        if (!QTest::qWaitForWindowExposed(tree.get())) qWarning("panel not exposed");
    }
    void open(int row) { clickFile(tree->fileList, row); }
    // Ids in list order, as the model holds them after its last refill.
    static QList<int> ids(const CIDEModel *m)
    {
        QList<int> out;
        for (const TObjRow &r : m->rows)
            out << r.id;
        return out;
    }
    // Ids in file order, standard and time-controlled together: A gives 10, 3, 7, 20, 21.
    QList<int> fileIds(int i)
    {
        QList<int> out;
        for (const TIDEObject &d : file(i).objects)
            out << int(d.id);
        return out;
    }
    // Only visible editors count: a closed editor waiting for its deferred delete is still a child
    // but hidden.
    QList<IDEView *> editors() const
    {
        QList<IDEView *> out;
        for (IDEView *e : tree->findChildren<IDEView *>())
            if (e->isVisible()) out << e;
        return out;
    }
    std::unique_ptr<CIDETree> tree;
};

QImage picture(const QVariant &v)
{
    // Both sides go to one format so QImage equality compares pixels, not formats.
    return v.value<QIcon>().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resource(const char *name)
{
    return QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
}

void flush()
{
    // deleteLater events are not delivered by a bare processEvents() call, so they are sent first
    // on their own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestIDETree : public QObject
{
    Q_OBJECT
private slots:
    void lists();
    void listsChangeInsideTheirReset();
    void keysChooseTheFile_data();
    void keysChooseTheFile();
    void refreshKeepsTheFile();
    void keysChooseTheDefinition_data();
    void keysChooseTheDefinition();
    void unhighlightedRowIsNoFile_data();
    void unhighlightedRowIsNoFile();
    void clickAgainRefills();
    void dragChoosesTheRowsItPasses_data();
    void dragChoosesTheRowsItPasses();
    void sortedListChoosesByFile();
    void newItemAndCancel();
    void newItemClosedIsKept();
    void restoreAfterSaveFileMarks_data();
    void restoreAfterSaveFileMarks();
    void newItemIds_data();
    void newItemIds();
    void newItemSkipsTheGameIds();
    void deleteItems_data();
    void deleteItems();
    void deletingClosesItsEditors();
    void deleteFileClosesItsEditors();
    void saveFile_data();
    void saveFile();
    void failedSaveIsTold();
    void newFile_data();
    void newFile();
    void newFileOutsideRefused();
    void deleteFile_data();
    void deleteFile();
};

void TestIDETree::lists()
{
    Panel p;
    CIDETree *t = p.tree.get();
    QCOMPARE(t->fileList->topLevelItemCount(), 2);
    // With no file open, the file and item buttons act on nothing and stay disabled.
    QVERIFY(!t->deleteFileButton->isEnabled());
    QVERIFY(!t->newItemButton->isEnabled());
    p.open(0);
    QCOMPARE(Panel::ids(t->objsModel), QList<int>({10, 3, 7}));
    // A definition with only a time off hour is time controlled too.
    QCOMPARE(Panel::ids(t->tobjModel), QList<int>({20, 21}));
    QVERIFY(t->deleteFileButton->isEnabled() && t->saveFileButton->isEnabled() &&
            t->newItemButton->isEnabled());
    QVERIFY(!t->editItemButton->isEnabled());
    const CIDEModel *m = t->objsModel;
    QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Object"));
    // Row 1 is LODroad and shows the red folder; row 0, plain road, shows the ordinary one.
    QCOMPARE(picture(m->data(m->index(1, 0), Qt::DecorationRole)),
             resource(":/images/folderred.png"));
    QCOMPARE(picture(m->data(m->index(0, 0), Qt::DecorationRole)), resource(":/images/folder.png"));
    // Column 2 of row 2 is the third field of lamp's line, street.
    QCOMPARE(m->data(m->index(2, 2), Qt::DisplayRole).toString(), QString("street"));
    // objs holds three rows, so row 3 is out of range and gives an invalid variant.
    QVERIFY(!m->data(m->index(3, 0), Qt::DisplayRole).isValid());

    clickRow(t->objsView, 2);
    QVERIFY(t->editItemButton->isEnabled() && t->deleteItemButton->isEnabled());
    // The other file's lists come up with nothing selected, and the buttons act on nothing.
    p.open(1);
    QCOMPARE(Panel::ids(t->objsModel), QList<int>({12}));
    QVERIFY(t->tobjModel->rows.isEmpty());
    QVERIFY(!t->editItemButton->isEnabled() && !t->deleteItemButton->isEnabled());
    // Nothing is queued, so any question editItem or delItem raised would show up in seen.
    DialogDriver none(500);
    t->editItem();
    t->delItem();
    QVERIFY(none.seen.isEmpty());
    QVERIFY(p.editors().isEmpty());
}

void TestIDETree::listsChangeInsideTheirReset()
{
    Panel p;
    CIDETree *t = p.tree.get();
    // Watchers go on before the first open so every refill of either list is counted.
    ResetWatch objs(t->objsModel), tobj(t->tobjModel);
    p.open(0);
    p.open(1);
    p.open(0);
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        StderrCapture err;
        t->deleteFileButton->click();
    }
    // At least four resets each: three opens and the file deletion, with more allowed.
    QVERIFY(objs.resets >= 4 && tobj.resets >= 4);
    QCOMPARE(objs.changedEarly, 0);
    QCOMPARE(tobj.changedEarly, 0);
    // After A is deleted no file is shown, so the standard list is left empty.
    QVERIFY(t->objsModel->rows.isEmpty());
}

void TestIDETree::keysChooseTheFile_data()
{
    // Rows with from, keys and to columns come from a shared helper, given a prefix of file B's
    // listed name.
    listKeyRows("DATA\\MAPS\\B");
}

void TestIDETree::keysChooseTheFile()
{
    QFETCH(int, from);
    QFETCH(QString, keys);
    QFETCH(int, to);
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(from);
    clickRow(t->objsView, 0);
    // A snapshot of the starting file, to prove later that the save and delete touched only the
    // file the keys reached.
    const QList<int> before = p.fileIds(from);
    pressListKeys(t->fileList, keys);
    QCOMPARE(t->fileList->currentItem(), t->fileList->topLevelItem(to));
    // One choice of a file, that keeps the definition row highlighted.
    QCOMPARE(t->objsView->currentIndex().row(), 0);
    QCOMPARE(t->currentIDE(), &p.file(to));
    // The lists and the buttons are those of the file highlighted.
    QList<int> shown = Panel::ids(t->objsModel) + Panel::ids(t->tobjModel);
    std::sort(shown.begin(), shown.end());
    QList<int> held = p.fileIds(to);
    std::sort(held.begin(), held.end());
    QCOMPARE(shown, held);
    QVERIFY(t->deleteFileButton->isEnabled() && t->saveFileButton->isEnabled() &&
            t->newItemButton->isEnabled());

    // Each question names what its Yes acts on, and Yes does it.
    clickRow(t->objsView, 0);
    const QString model = t->objsModel->rows.at(0).model;
    QList<int> left = p.fileIds(to);
    // What deleting the first standard row should leave in the file reached by keys.
    left.removeOne(t->objsModel->rows.at(0).id);
    DialogDriver driver;
    // Answers go out in queue order: No to the save question, then Yes to the delete question.
    driver.clickButton("No");
    driver.clickButton("Yes");
    QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
    {
        StderrCapture err;
        QTest::mouseClick(t->deleteItemButton, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).text, "Save changes to " + p.file(to).name + "?");
    QCOMPARE(driver.seen.at(1).text, "Are you sure you want to delete " + model + "?");
    // The delete removed one id from the keyed file and marked it changed, while the No kept the
    // save from clearing that mark.
    QCOMPARE(p.fileIds(to), left);
    QVERIFY(p.file(to).modified);
    QCOMPARE(p.fileIds(from), before);
    QVERIFY(!p.file(from).modified);
}

void TestIDETree::refreshKeepsTheFile()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    // Down moves from A to B; the objs list then holds only id 12.
    QTest::keyClick(t->fileList, Qt::Key_Down);
    clickRow(t->objsView, 0);
    // A refill, as after a save of everything: the file shown stays highlighted.
    t->refreshFileList();
    QCOMPARE(t->fileList->currentItem(), t->fileList->topLevelItem(1));
    QVERIFY(t->fileList->currentItem()->isSelected());
    QCOMPARE(Panel::ids(t->objsModel), QList<int>({12}));
    QCOMPARE(t->objsView->currentIndex().row(), 0);
    QVERIFY(t->deleteFileButton->isEnabled() && t->saveFileButton->isEnabled() &&
            t->newItemButton->isEnabled());
    // Once the file is gone, nothing is highlighted, shown or offered.
    DialogDriver driver;
    driver.clickButton("Yes");
    // The Yes queued above answers the delete question for B, the file now shown.
    QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    QCOMPARE(t->fileList->currentItem(), nullptr);
    QVERIFY(t->objsModel->rows.isEmpty());
    QVERIFY(!t->deleteFileButton->isEnabled() && !t->saveFileButton->isEnabled() &&
            !t->newItemButton->isEnabled());
}

void TestIDETree::keysChooseTheDefinition_data()
{
    QTest::addColumn<QString>("keys"); // key names or text typed, one after the other
    QTest::addColumn<QString>("model");
    // Down with no current row lands on row 0, road.
    QTest::newRow("Down") << "Down"
                          << "road";
    // Down puts the cursor on road, then End moves it to the last standard row, lamp at row 2.
    QTest::newRow("End") << "Down End"
                         << "lamp";
    // Typing 7 finds the row whose first column starts with 7, lamp.
    QTest::newRow("type-ahead") << "7"
                                << "lamp";
}

void TestIDETree::keysChooseTheDefinition()
{
    QFETCH(QString, keys);
    QFETCH(QString, model);
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    // Without a current row any key to move starts on the first one.
    pressListKeys(t->objsView, keys);
    QVERIFY(t->editItemButton->isEnabled() && t->deleteItemButton->isEnabled());
    DialogDriver driver;
    driver.clickButton("No");
    QTest::mouseClick(t->deleteItemButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    // The delete question names the model of the definition the keys reached, so it shows which
    // row is current.
    QCOMPARE(driver.seen.at(0).text, "Are you sure you want to delete " + model + "?");
}

void TestIDETree::unhighlightedRowIsNoFile_data()
{
    QTest::addColumn<bool>("ctrlClick");
    // Focus coming in by Tab puts the list's cursor on its first row, highlighting nothing.
    QTest::newRow("Tab into the list") << false;
    QTest::newRow("Ctrl+click on the open file") << true;
}

void TestIDETree::unhighlightedRowIsNoFile()
{
    QFETCH(bool, ctrlClick);
    Panel p;
    CIDETree *t = p.tree.get();
    if (ctrlClick) {
        p.open(0);
        clickRow(t->objsView, 0);
        // Ctrl+click on the selected row deselects it but leaves it current.
        clickRow(t->fileList, 0, Qt::ControlModifier);
    } else {
        // The window must be active for setFocus and Tab to move keyboard focus.
        QApplication::setActiveWindow(t);
        t->newFileButton->setFocus();
        pressListKeys(t->newFileButton, "Tab");
        QVERIFY(t->fileList->hasFocus());
    }
    QVERIFY(t->fileList->currentItem());
    // A current row with no selection: the case this test sets up from both directions.
    QVERIFY(t->fileList->selectedItems().isEmpty());
    // Nothing highlighted: no list shows a file, and no button acts on one.
    QCOMPARE(t->currentIDE(), nullptr);
    QVERIFY(t->objsModel->rows.isEmpty() && t->tobjModel->rows.isEmpty());
    for (QPushButton *b : {t->deleteFileButton, t->saveFileButton, t->newItemButton,
                           t->editItemButton, t->deleteItemButton})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
}

void TestIDETree::clickAgainRefills()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    // Renamed in memory straight away, past the model, so only a refill can show the new name.
    p.object(0, 0).model = QStringLiteral("renamed");
    // A click on the file already open lists it again, as it is now.
    p.open(0);
    QCOMPARE(t->objsModel->rows.at(0).model, QString("renamed"));
}

void TestIDETree::dragChoosesTheRowsItPasses_data()
{
    listDragRows();
}

void TestIDETree::dragChoosesTheRowsItPasses()
{
    QFETCH(int, open);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, announced);
    Panel p;
    CIDETree *t = p.tree.get();
    {
        StderrCapture err;
        // A third file, C, gives the drag three rows to pass over.
        QVERIFY(p.data->newIDE("DATA\\MAPS\\C.IDE"));
    }
    // New files appear only after the list is rebuilt.
    t->refreshFileList();
    QCOMPARE(t->fileList->topLevelItem(2)->text(0), p.file(2).name);
    if (open >= 0) p.open(open);
    // Each choice lists its file's definitions; no file chosen lists none.
    QList<int> chosen;
    // Each refill of the standard list records the row then current, or -1 when no file is chosen,
    // giving the order of choices the drag made.
    connect(t->objsModel, &QAbstractItemModel::modelReset, t,
            [&] { chosen << (t->currentIDE() ? t->fileList->currentIndex().row() : -1); });
    dragListRows(t->fileList, rows);
    QCOMPARE(chosen, announced);
    // The drag ends on its last row, and that file stays chosen.
    QCOMPARE(t->currentIDE(), &p.file(rows.last()));
    QVERIFY(t->deleteFileButton->isEnabled() && t->newItemButton->isEnabled());
}

void TestIDETree::sortedListChoosesByFile()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    // Sorted by its header, descending: the open file moves to the other row.
    QHeaderView *header = t->fileList->header();
    const QPoint title(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // Two header clicks: the second puts the list in descending order, moving A from row 0 to row
    // 1.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(t->fileList->topLevelItem(1)->text(0), p.file(0).name);
    clickFile(t->fileList, 0);
    // Row 0 now shows B, and the panel picks its file by the item clicked, not by the row's old
    // position.
    QCOMPARE(t->currentIDE(), &p.file(1));
    QCOMPARE(Panel::ids(t->objsModel), p.fileIds(1));
}

void TestIDETree::newItemAndCancel()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    {
        StderrCapture err;
        QTest::mouseClick(t->newItemButton, Qt::LeftButton);
    }
    // The new id is 22, one above the highest id in either file, 21 in A.
    QCOMPARE(p.fileIds(0), QList<int>({10, 3, 7, 20, 21, 22}));
    QCOMPARE(p.object(0, 5).drawDistance, qint16(299));
    QCOMPARE(p.editors().size(), 1);
    IDEView *editor = p.editors().first();
    QCOMPARE(editor->idEdit->text(), QString("22"));
    // Cancelled while another file is showing: the definition goes from the file it went to.
    p.open(1);
    {
        StderrCapture err;
        QTest::mouseClick(editor->cancelButton, Qt::LeftButton);
    }
    // The cancel deletes the editor later; flush lets it go before the editor count is checked.
    flush();
    // The definition left A, the file it was added to, though B is on screen.
    QCOMPARE(p.fileIds(0), QList<int>({10, 3, 7, 20, 21}));
    QCOMPARE(p.fileIds(1), QList<int>({12}));
    QVERIFY(p.editors().isEmpty());
    QCOMPARE(Panel::ids(t->objsModel), QList<int>({12}));
    // Adding and then cancelling leaves A unmarked, as if nothing happened.
    QVERIFY(!p.file(0).modified);
}

void TestIDETree::newItemClosedIsKept()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(1);
    StderrCapture err;
    QTest::mouseClick(t->newItemButton, Qt::LeftButton);
    QCOMPARE(p.editors().size(), 1);
    // Closed without an edit: the panel lists it, so the file must hold it too.
    closeFromTitleBar(p.editors().first());
    flush();
    QCOMPARE(Panel::ids(t->objsModel), QList<int>({12, 22}));
    QVERIFY(p.file(1).modified);
    QVERIFY(p.data->saveAll());
    // A fresh load from disk shows what saveAll really wrote.
    CGameData again(p.files.path(), 2);
    QVERIFY(again.load());
    QList<int> saved;
    for (const TIDEObject &d : again.ides[1]->objects)
        saved << int(d.id);
    QCOMPARE(saved, Panel::ids(t->objsModel));
}

void TestIDETree::restoreAfterSaveFileMarks_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("Undo") << false;
}

void TestIDETree::restoreAfterSaveFileMarks()
{
    QFETCH(bool, cancel);
    Panel p;
    CIDETree *t = p.tree.get();
    // A's bytes before any edit, compared after the revert below is saved.
    const QByteArray before = p.files.read("data/maps/a.ide");
    p.open(0);
    clickRow(t->objsView, 2);
    StderrCapture err;
    QTest::mouseClick(t->editItemButton, Qt::LeftButton);
    QCOMPARE(p.editors().size(), 1);
    QPointer<IDEView> editor = p.editors().first();
    // Renames lamp, row 2 of A, to pole through the editor.
    editor->modelEdit->setText("pole");
    {
        DialogDriver driver;
        // Yes answers the save question, so pole reaches the disk and A loses its mark.
        driver.clickButton("Yes");
        QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
        QVERIFY(driver.finished());
    }
    QVERIFY(p.files.read("data/maps/a.ide").contains("7, pole, street"));
    QVERIFY(!p.file(0).modified);

    // Back to the old name in memory while the disk holds the new one: there is a save to do.
    QTest::mouseClick(cancel ? editor->cancelButton : editor->undoButton, Qt::LeftButton);
    flush();
    QCOMPARE(p.object(0, 2).model, QString("lamp"));
    QVERIFY(p.file(0).modified);
    QVERIFY(p.data->saveAll());
    // Saving the reverted name gives back A's first bytes exactly.
    QCOMPARE(p.files.read("data/maps/a.ide"), before);
    // Cancel may already have deleted the editor; the QPointer is null then, and the close is
    // skipped.
    if (editor) closeFromTitleBar(editor);
    flush();
    // Closing the editor after the save leaves A unmarked.
    QVERIFY(!p.file(0).modified);
}

void TestIDETree::newItemIds_data()
{
    QTest::addColumn<QString>("idsOfA");
    QTest::addColumn<QString>("idsOfB");
    QTest::addColumn<int>("expected");
    // B is deleted but its 12 still counts: the highest id is 12, so the new one is 13.
    QTest::newRow("above every file, deleted ones too") << "3, 10, 7"
                                                        << "12" << 13;
    QTest::newRow("unsigned: -1 last") << "5"
                                       << "-1" << 0;
    QTest::newRow("unsigned: -1 first") << "-1"
                                        << "5" << 6;
}

void TestIDETree::newItemIds()
{
    QFETCH(QString, idsOfA);
    QFETCH(QString, idsOfB);
    QFETCH(int, expected);
    Panel p;
    CIDETree *t = p.tree.get();
    // B is deleted: its ids still count.
    p.data->deleteIDE(p.file(1).name);
    const QStringList ids[2] = {idsOfA.split(", "), idsOfB.split(", ")};
    for (int f = 0; f < 2; ++f) {
        // Each file is emptied and refilled with just the row's ids, in the given order.
        while (!p.file(f).objects.isEmpty())
            p.file(f).removeLast();
        for (const QString &id : ids[f])
            p.file(f).addObject(id.toInt());
    }
    p.open(0);
    {
        StderrCapture err;
        t->newItem();
    }
    QCOMPARE(int(p.file(0).objects.last().id), expected);
    // Editors are closed and flushed so none outlive the panel this test owns.
    for (IDEView *e : p.editors())
        e->close();
    flush();
}

void TestIDETree::newItemSkipsTheGameIds()
{
    // The game gives 22 to a pedestrian, before the data list's files.
    Panel p(GameFileTexts{
        {"data/default.ide",
         "peds\n22, male01, male01, CIVMALE, STAT_STREET_GUY, man, 03, null, 9, 9\nend\n"}});
    p.open(0);
    {
        StderrCapture err;
        QTest::mouseClick(p.tree->newItemButton, Qt::LeftButton);
    }
    // 22 is taken by the pedestrian in default.ide, so the new definition gets 23.
    QCOMPARE(p.fileIds(0), QList<int>({10, 3, 7, 20, 21, 23}));
    QCOMPARE(p.editors().size(), 1);
    QCOMPARE(p.editors().first()->idEdit->text(), QString("23"));
    p.editors().first()->close();
    flush();
}

void TestIDETree::deleteItems_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QList<int>>("left");
    // Row 2 is lamp, id 7; Yes removes it from A's standard ids.
    QTest::newRow("one standard") << 0 << QList<int>{2} << "Yes"
                                  << "Are you sure you want to delete lamp?"
                                  << QList<int>{10, 3, 20, 21};
    QTest::newRow("one standard, No")
        << 0 << QList<int>{2} << "No"
        << "Are you sure you want to delete lamp?" << QList<int>{10, 3, 7, 20, 21};
    // Rows 0 and 2 are road and lamp; with more than one, the question names the kind instead of a
    // model.
    QTest::newRow("several standard")
        << 0 << QList<int>{0, 2} << "Yes"
        << "Are you sure you want to delete the currently selected Object Instances?"
        << QList<int>{3, 20, 21};
    // Tab 1 is the time-controlled list; rows 0 and 1 are neon and clock, 20 and 21.
    QTest::newRow("several timed")
        << 1 << QList<int>{0, 1} << "Yes"
        << "Are you sure you want to delete the currently selected Time Controlled Objects?"
        << QList<int>{10, 3, 7};
}

void TestIDETree::deleteItems()
{
    QFETCH(int, tab);
    QFETCH(QList<int>, rows);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(QList<int>, left);
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    t->tabs->setCurrentIndex(tab);
    CTree2 *view = tab == 0 ? t->objsView : t->tobjView;
    for (int i = 0; i < rows.size(); ++i)
        clickRow(view, rows.at(i), i ? Qt::ControlModifier : Qt::NoModifier);
    DialogDriver driver;
    driver.clickButton(answer);
    StderrCapture err;
    QTest::mouseClick(t->deleteItemButton, Qt::LeftButton);
    // Read straight after the click, while the capture still holds what the delete wrote.
    const QString said = err.text();
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Delete Items"));
    QCOMPARE(driver.seen.at(0).text, question);
    QCOMPARE(p.fileIds(0), left);
    const bool yes = answer == "Yes";
    QCOMPARE(p.file(0).modified, yes);
    // Only a single confirmed delete writes lamp's id followed by a newline to stderr.
    QCOMPARE(said.contains("7\n"), yes && rows.size() == 1);
    // The file's icon turns red once a confirmed delete marks it changed.
    QCOMPARE(picture(t->fileList->topLevelItem(0)->icon(0)),
             resource(yes ? ":/images/folderred.png" : ":/images/folder.png"));
}

void TestIDETree::deletingClosesItsEditors()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    clickRow(t->objsView, 2);
    {
        StderrCapture err;
        t->editItem();
        // editItem opens lamp, the current row; showIDE(10) opens road by its id, giving two
        // editors.
        t->showIDE(10);
    }
    QCOMPARE(p.editors().size(), 2);
    // Editor order among the children is not fixed, so each is found by the definition it edits.
    IDEView *onLamp =
        p.editors().at(0)->definition == &p.object(0, 2) ? p.editors().at(0) : p.editors().at(1);
    IDEView *onRoad = p.editors().at(0) == onLamp ? p.editors().at(1) : p.editors().at(0);
    QPointer<IDEView> gone(onLamp);
    DialogDriver driver;
    driver.clickButton("Yes");
    {
        StderrCapture err;
        t->delItem();
    }
    flush();
    // Deleting lamp destroyed its editor, once flush ran the deferred delete.
    QVERIFY(gone.isNull());
    QCOMPARE(p.editors(), QList<IDEView *>({onRoad}));
    // The remaining editor still names its own record, now one place further up.
    {
        StderrCapture err;
        onRoad->modelEdit->setText("road2");
    }
    // The edit reaches road at index 0 of A's objects.
    QCOMPARE(p.object(0, 0).model, QString("road2"));
    onRoad->close();
    flush();
}

void TestIDETree::deleteFileClosesItsEditors()
{
    Panel p;
    CIDETree *t = p.tree.get();
    {
        StderrCapture err;
        // Opening by id needs no open file: 7 is lamp in A, 12 is tree in B.
        t->showIDE(7);
        t->showIDE(12);
    }
    QCOMPARE(p.editors().size(), 2);
    IDEView *onA = p.editors().at(0)->file == &p.file(0) ? p.editors().at(0) : p.editors().at(1);
    IDEView *onB = p.editors().at(0) == onA ? p.editors().at(1) : p.editors().at(0);
    {
        StderrCapture err;
        // This edit marks A changed before A is deleted.
        onA->modelEdit->setText("pole");
    }
    QPointer<IDEView> gone(onA);
    p.open(0);
    DialogDriver driver;
    driver.clickButton("Yes");
    {
        StderrCapture err;
        QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    }
    flush();
    QVERIFY(p.file(0).deleted);
    QVERIFY(gone.isNull());
    QCOMPARE(p.editors(), QList<IDEView *>({onB}));
    // Its close left the deleted file unmarked, so a save only removes it.
    QVERIFY(!p.file(0).modified);
    StderrCapture err;
    QVERIFY(p.data->saveAll());
    // The save removes a.ide from disk.
    QVERIFY(!QFileInfo::exists(p.files.file("data/maps/a.ide")));
    onB->close();
    flush();
}

void TestIDETree::saveFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("close button") << "close button" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestIDETree::saveFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(1);
    // Changed in memory and marked by hand, so only the save button's answer decides what reaches
    // the disk.
    p.file(1).objects[0].model = "bush";
    p.file(1).modified = true;
    DialogDriver driver;
    // Besides button names, the driver is given a close button press and an Escape, both expected
    // to skip the save.
    driver.answer(answer);
    QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Save Changes"));
    QCOMPARE(driver.seen.at(0).text, QString("Save changes to DATA\\MAPS\\B.IDE?"));
    QCOMPARE(p.files.read("data/maps/b.ide").contains("bush"), saved);
    QCOMPARE(p.file(1).modified, !saved);
    // B stays the current file whatever the answer.
    QCOMPARE(t->fileList->currentItem(), t->fileList->topLevelItem(1));
}

void TestIDETree::failedSaveIsTold()
{
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(1);
    p.file(1).modified = true;
    const QByteArray before = p.files.read("data/maps/b.ide");
    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("OK");
    // Writes fail until switched back straight after the save, so later tests write normally.
    GameFiles::failWritesForTesting(true);
    {
        StderrCapture err;
        t->saveFile();
    }
    GameFiles::failWritesForTesting(false);
    QVERIFY(driver.finished());
    // The second dialog is the error notice, which reuses the save question's title.
    QCOMPARE(driver.seen.at(1).title, QString("Save Changes"));
    QVERIFY(driver.seen.at(1).text.contains("could not be saved"));
    QVERIFY(p.file(1).modified);
    // The failed save leaves B marked and its icon red, and its bytes on disk unchanged.
    QCOMPARE(picture(t->fileList->topLevelItem(1)->icon(0)), resource(":/images/folderred.png"));
    QCOMPARE(p.files.read("data/maps/b.ide"), before);
}

void TestIDETree::newFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    // No extension gets .IDE added under DATA\MAPS.
    QTest::newRow("no extension") << "new"
                                  << "DATA\\MAPS\\new.IDE";
    QTest::newRow("upper case extension kept") << "x.IDE"
                                               << "DATA\\MAPS\\x.IDE";
    // The slash becomes a backslash and the lower-case extension is written as .IDE.
    QTest::newRow("subfolder") << "sub/y.ide"
                               << "DATA\\MAPS\\sub\\y.IDE";
}

void TestIDETree::newFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    Panel p;
    CIDETree *t = p.tree.get();
    // Writing a file inside sub makes the folder exist for the subfolder row.
    p.files.write("data/maps/sub/keep.txt", "");
    DialogDriver driver;
    driver.chooseFile(typed);
    {
        StderrCapture err;
        QTest::mouseClick(t->newFileButton, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Please choose a name and location"));
    QCOMPARE(int(p.data->ides.size()), 3);
    QCOMPARE(p.file(2).name, name);
    QVERIFY(p.file(2).modified);
    // The listed name, with backslashes turned to slashes, must resolve to a file now on disk.
    QVERIFY(
        QFileInfo::exists(GameFiles::resolve(p.files.path(), QString(name).replace('\\', '/'))));
    // The data list gains an IDE line for the new file.
    QVERIFY(p.data->dataListText.contains("IDE " + name));
    QCOMPARE(t->currentIDE(), &p.file(2));
    // The new file is current and empty, yet new items can be added to it.
    QVERIFY(t->objsModel->rows.isEmpty());
    QVERIFY(t->newItemButton->isEnabled());
}

void TestIDETree::newFileOutsideRefused()
{
    Panel p;
    CIDETree *t = p.tree.get();
    QTemporaryDir elsewhere;
    DialogDriver driver;
    // A path outside the game folder; OK answers the refusal notice that follows.
    driver.chooseFile(elsewhere.path() + "/x.ide");
    driver.clickButton("OK");
    t->newFile();
    QVERIFY(driver.finished());
    QVERIFY(driver.seen.at(1).text.contains("inside the game folder"));
    QCOMPARE(int(p.data->ides.size()), 2);
    // The refusal leaves the data list, the file count and the other folder untouched.
    QVERIFY(!p.data->dataListChanged);
    QVERIFY(!QFileInfo::exists(elsewhere.path() + "/x.ide"));
}

void TestIDETree::deleteFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("close button") << "close button" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestIDETree::deleteFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    Panel p;
    CIDETree *t = p.tree.get();
    p.open(0);
    DialogDriver driver;
    driver.answer(answer);
    {
        StderrCapture err;
        QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Delete File"));
    QCOMPARE(driver.seen.at(0).text, QString("Are you sure you want to delete DATA\\MAPS\\A.IDE?"));
    QCOMPARE(p.file(0).deleted, deleted);
    // A deleted file's row is hidden, not removed, so row 0 still exists to check.
    QCOMPARE(t->fileList->topLevelItem(0)->isHidden(), deleted);
    QCOMPARE(t->objsModel->rows.isEmpty(), deleted);
    // Only a confirmed delete takes A's line out of the data list.
    QCOMPARE(p.data->dataListText.contains("A.IDE"), !deleted);
}

TOLVANE_TEST_MAIN(TestIDETree)
#include "tst_idetree.moc"
