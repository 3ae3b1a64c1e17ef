/*
 * Drives the placements panel, CIPLTree, and its two list models with simulated mouse clicks, key
 * presses and scripted dialog answers, then checks the game data underneath after each step. Most
 * tests build a Fixture, which writes two IPL files and a data list into a TempGame folder, loads
 * them into CGameData and shows a panel on that data. Choosing a file row fills the placement
 * list, and the panel's buttons then act on the current file and the selected placements. A
 * DialogDriver is armed before each action that opens a question, menu or file dialog; it answers
 * them in the order queued and records each dialog's title and text in seen. QSignalSpy objects
 * count the panel's setContext, showItem, redraw and refreshList signals, so each test checks both
 * the data and what the panel announced.
 */
#include "datalist.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "iplfile.h"
#include "ipllists.h"
#include "ipltree.h"
#include "testmain.h"
#include "testsupport.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <memory>

namespace {

// Two IPL files of a San Andreas folder in the placements panel, shown.
struct Fixture
{
    // The default data list names A.IPL and then B.IPL, so file(0) is a.ipl with three placements
    // and file(1) is b.ipl with one. A test can pass its own list to change that order or to
    // repeat a name.
    explicit Fixture(const QByteArray &dataList = "IPL DATA\\MAPS\\A.IPL\nIPL DATA\\MAPS\\B.IPL\n")
    {
        // Three placements that tests address as rows 0 to 2: road, one with an empty model name,
        // and lamp.
        game.write("data/maps/a.ipl", "inst\n"
                                      "100, road, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                      "101, , 0, 4, 5, 6, 0, 0, 0, 1, -1\n"
                                      "102, lamp, 1, 7.5, 8, 9, 0, 0, 0.6, 0.8, -1\n"
                                      "end\n");
        game.write("data/maps/b.ipl", "inst\n200, tree, 0, 5, 5, 5, 0, 0, 0, 1, -1\nend\n");
        // The list goes under DataList::relativePath(3), the same 3 that CGameData receives below,
        // so the loader finds it there.
        game.write(DataList::relativePath(3), dataList);
        data = std::make_unique<CGameData>(game.path(), 3);
        StderrCapture err;
        // Output from the load is captured, and a failed load ends the whole run through qFatal,
        // because no test could go on without the data.
        if (!data->load()) qFatal("fixture did not load");
        // The panel has no parent. It is sized and shown so that visualRect gives real screen
        // positions for the clicks the tests send.
        tree = std::make_unique<CIPLTree>(nullptr, data.get());
        tree->resize(400, 600);
        tree->show();
        // An unexposed window is only reported here, not treated as fatal.
        if (!QTest::qWaitForWindowExposed(tree.get())) qWarning("panel not exposed");
    }
    // Indexes CGameData's ipls in load order: 0 is a.ipl, 1 is b.ipl, and 2 is a file a test adds
    // afterwards.
    CIPLFile &file(int i) { return *data->ipls[size_t(i)]; }
    // Clicks the centre of a row's first column inside the viewport. This runs the view's own
    // selection handling for the given modifiers, which a direct selection call would bypass.
    static void click(QTreeView *view, int row, Qt::KeyboardModifiers mods = {})
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
    }
    // Opening a file prints a line of counts to stderr, so the click is captured to keep that line
    // out of tests that are not about it.
    void openFile(int row)
    {
        StderrCapture err;
        click(tree->fileView, row);
    }
    // Uids of the placement model's rows in display order, for comparison with the uids of the
    // file's instances.
    QList<int> modelUids() const
    {
        QList<int> uids;
        for (const TInstRow &r : tree->placementModel->rows())
            uids << r.uid;
        return uids;
    }
    // Enabled state of the buttons that depend on a choice, in this order: Delete File, New, Edit,
    // Duplicate, Delete. New File and Save File are left out.
    QList<bool> enabled() const
    {
        return {tree->deleteFileButton->isEnabled(), tree->newButton->isEnabled(),
                tree->editButton->isEnabled(), tree->duplicateButton->isEnabled(),
                tree->deleteButton->isEnabled()};
    }

    // Members are destroyed in reverse order: the tree goes first, then the data it points into,
    // and the folder last.
    TempGame game;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CIPLTree> tree;
};

// Converts a decoration pixmap to one fixed pixel format, so comparing it with resource() compares
// pixels and not formats.
QImage picture(const QVariant &v)
{
    return v.value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Loads a Qt resource image in the same format that picture() produces.
QImage resource(const char *name)
{
    return QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
}

// Opens a view's menu as a right click in an empty corner would; the driver picks `entry`.
// Returns the entries as shown ("-" for a separator) and whether the event was taken.
struct MenuResult
{
    QStringList entries;
    // Stays true only while every action seen, separators included, is enabled.
    bool allEnabled = true;
    // Only non-separator actions other than Select All must carry an icon.
    bool iconsSet = true;
    bool accepted = false;
};

// The driver's callback runs while the menu is open. It records every action, then activates the
// one whose text is `entry` with Return; if no action has that text, it closes the menu with
// nothing chosen.
MenuResult runMenu(QTreeView *view, const QString &entry)
{
    MenuResult result;
    DialogDriver driver;
    driver.then([&result, entry](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            result.entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            result.allEnabled = result.allEnabled && a->isEnabled();
            if (!a->isSeparator() && a->text() != "Select All")
                result.iconsSet = result.iconsSet && !a->icon().isNull();
            if (a->text() == entry) chosen = a;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // A point 5 pixels in from the viewport's bottom-right corner. With the small models used here
    // it hits no row, which is the empty-corner case.
    const QPoint pos(view->viewport()->width() - 5, view->viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    // A QEvent is constructed accepted, so it is ignored first. That way isAccepted afterwards
    // reports only what the viewport's handlers did.
    event.ignore();
    // sendEvent delivers synchronously and the menu is handled inside it, which is why the driver
    // must be armed before this call.
    QApplication::sendEvent(view->viewport(), &event);
    result.accepted = event.isAccepted();
    return result;
}

} // namespace

// Each _data function supplies the rows that the slot of the same name reads with QFETCH.
class TestIPLTree : public QObject
{
    Q_OBJECT
private slots:
    void models();
    void viewMenus_data();
    void viewMenus();
    void panelLayout();
    void selectingFileAndPlacements();
    void keysChooseTheFile_data();
    void keysChooseTheFile();
    void keysChooseThePlacement_data();
    void keysChooseThePlacement();
    void unhighlightedRowIsNoFile_data();
    void unhighlightedRowIsNoFile();
    void clickChoosesOnce();
    void dragChoosesTheRowsItPasses_data();
    void dragChoosesTheRowsItPasses();
    void rightClickSelectsOnlyThatRow();
    void deletePlacements_data();
    void deletePlacements();
    void streamPlacementsKept_data();
    void streamPlacementsKept();
    void deleteRefusedWhileStreamsLinkIt_data();
    void deleteRefusedWhileStreamsLinkIt();
    void nothingSelected();
    void duplicate();
    void saveFile_data();
    void saveFile();
    void failedSaveIsTold();
    void newFile_data();
    void newFile();
    void newFileRefused_data();
    void newFileRefused();
    void deleteFile_data();
    void deleteFile();
    void deleteFileOfItsRow_data();
    void deleteFileOfItsRow();
    void deletedNameUsedAgain();
};

// Checks both models without a panel: CFileTree's single column and its modified mark shown as an
// icon, CTreeItem's headers and value types, and that clearing a model empties a view on it.
void TestIPLTree::models()
{
    CFileTree files;
    QCOMPARE(files.columnCount(), 1);
    QCOMPARE(files.headerData(0, Qt::Horizontal).toString(), QString("Filename:"));
    QVERIFY(!files.headerData(0, Qt::Vertical).isValid());
    // Row 0 is built marked modified and row 1 not, as the red and plain folder icons below show.
    files.append({1, "DATA/MAPS/a.IPL", 1});
    files.append({0, "DATA/MAPS/b.IPL", 0});
    QCOMPARE(files.rowCount(), 2);
    QCOMPARE(files.data(files.index(0)).toString(), QString("DATA/MAPS/a.IPL"));
    QCOMPARE(picture(files.data(files.index(0), Qt::DecorationRole)),
             resource(":/images/folderred.png"));
    QCOMPARE(picture(files.data(files.index(1), Qt::DecorationRole)),
             resource(":/images/folder.png"));
    QVERIFY(!files.data(files.index(0), Qt::ToolTipRole).isValid());

    // A mark cleared in place shows once refresh() has told the views.
    QSignalSpy changed(&files, &QAbstractItemModel::dataChanged);
    // Changing a row in place emits nothing by itself. refresh() called with two invalid indexes
    // must emit one dataChanged that spans rows 0 to 1, which here is every row.
    files.row(0).modified = 0;
    files.refresh(QModelIndex(), QModelIndex());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(picture(files.data(files.index(0), Qt::DecorationRole)),
             resource(":/images/folder.png"));

    CTreeItem items;
    // columnCount is 2, yet headerData still answers for a third section, "Unique ID:".
    QCOMPARE(items.columnCount(), 2);
    const QStringList headers = {"ID:", "Object Name:", "Unique ID:"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(items.headerData(i, Qt::Horizontal).toString(), headers.at(i));
    // The id must come back as an int variant, not a string, and an empty model name must stay an
    // empty string.
    items.append({1412, "", 7});
    const QVariant id = items.data(items.index(0, 0));
    QCOMPARE(id.typeId(), QMetaType::Int);
    QCOMPARE(id.toInt(), 1412);
    QCOMPARE(items.data(items.index(0, 1)).toString(), QString());
    QVERIFY(!items.data(items.index(0, 0), Qt::DecorationRole).isValid());

    // Cleared, a view shows no rows at all.
    CTree3 view;
    view.setModel(&items);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Everything is selected before the clear, so the checks below show that the selection and the
    // current index go too, not only the rows.
    view.selectAll();
    items.clear();
    QCOMPARE(view.model()->rowCount(), 0);
    QVERIFY(!view.selectionModel()->hasSelection());
    QVERIFY(!view.currentIndex().isValid());
    // The header keeps its two sections even with no rows.
    QCOMPARE(view.header()->count(), 2);
}

void TestIPLTree::viewMenus_data()
{
    // `files` picks the file view or the placement view. `signal` names the one spied signal
    // expected to fire once; it is empty for Select All, which fires none of them.
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("signal");
    QTest::newRow("file New") << true << "New"
                              << "pnew";
    QTest::newRow("file Save") << true << "Save"
                               << "psave";
    QTest::newRow("file Delete") << true << "Delete"
                                 << "pdelete";
    QTest::newRow("placement Select All") << false << "Select All"
                                          << "";
    QTest::newRow("placement New") << false << "New"
                                   << "pnew";
    QTest::newRow("placement Edit") << false << "Edit"
                                    << "pedit";
    QTest::newRow("placement Duplicate") << false << "Duplicate"
                                         << "pcopy";
    QTest::newRow("placement Delete") << false << "Delete"
                                      << "pdelete";
}

void TestIPLTree::viewMenus()
{
    QFETCH(bool, files);
    QFETCH(QString, entry);
    QFETCH(QString, signal);
    CFileTree fileModel;
    CTreeItem itemModel;
    for (int i = 0; i < 3; ++i)
        itemModel.append({i, QString("m%1").arg(i), i});
    std::unique_ptr<QTreeView> view;
    if (files) {
        // CTree4 is paired with the file model and CTree3 with the placement model.
        view = std::make_unique<CTree4>();
        view->setModel(&fileModel);
    } else {
        view = std::make_unique<CTree3>();
        view->setModel(&itemModel);
    }
    // A view made without a parent is a top-level window. These checks confirm that its
    // constructor sets multi-row selection by whole rows.
    QCOMPARE(view->parentWidget(), nullptr);
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    view->resize(300, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    // Every signal the view's menu could emit is spied, so an entry that fires the wrong signal
    // shows up as a count mismatch.
    QStringList names = files ? QStringList{"pdelete", "pnew", "psave"}
                              : QStringList{"pdelete", "pnew", "pedit", "pcopy"};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QString &name : names)
        spies.push_back(std::make_unique<QSignalSpy>(
            view.get(), QByteArray("2" + name.toLatin1() + "()").constData()));

    const MenuResult menu = runMenu(view.get(), entry);
    // The file menu has no separator, while the placement menu sets Select All apart from the
    // rest.
    QCOMPARE(menu.entries,
             files ? QStringList({"New", "Save", "Delete"})
                   : QStringList({"Select All", "-", "New", "Edit", "Duplicate", "Delete"}));
    QVERIFY(menu.allEnabled);
    QVERIFY(menu.iconsSet);
    // An event the view left unaccepted would be offered to its parent chain as well.
    QVERIFY2(menu.accepted, "the event went on to the window behind the view");
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(spies[size_t(i)]->count(), names.at(i) == signal ? 1 : 0);
    // Select All has to choose all three rows of itemModel.
    if (entry == "Select All") QCOMPARE(view->selectionModel()->selectedRows().size(), 3);
}

// Checks the panel's fixed structure: a button row, the file view, a second button row and the
// placement view, with each button row ending in a spacer.
void TestIPLTree::panelLayout()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    QCOMPARE(t->parentWidget(), nullptr);
    auto *layout = qobject_cast<QVBoxLayout *>(t->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(layout->spacing(), 1);
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->itemAt(1)->widget(), t->fileView);
    QCOMPARE(layout->itemAt(3)->widget(), t->placementView);
    // Buttons are listed in layout order. Their texts and icon names are indexed by k, which runs
    // across both rows.
    const QList<QList<QPushButton *>> rows = {
        {t->newFileButton, t->saveFileButton, t->deleteFileButton},
        {t->newButton, t->editButton, t->duplicateButton, t->deleteButton}};
    const QStringList texts = {"New File", "Save File", "Delete File", "New",
                               "Edit",     "Duplicate", "Delete"};
    const char *icons[] = {"new", "filesave", "delete", "new", "edit", "copy", "delete"};
    int k = 0;
    for (int r = 0; r < 2; ++r) {
        // Layout items 0 and 2 are the button rows; each is a widget holding its own QHBoxLayout.
        QWidget *row = layout->itemAt(r * 2)->widget();
        auto *h = qobject_cast<QHBoxLayout *>(row->layout());
        QCOMPARE(h->contentsMargins(), QMargins());
        QCOMPARE(h->spacing(), 0);
        // The +1 is the trailing spacer checked after the loop.
        QCOMPARE(h->count(), rows[r].size() + 1);
        for (int i = 0; i < rows[r].size(); ++i, ++k) {
            QPushButton *b = rows[r][i];
            QCOMPARE(h->itemAt(i)->widget(), b);
            QCOMPARE(b->text(), texts.at(k));
            // A maximum size equal to the size hint keeps the button from stretching wider.
            QCOMPARE(b->maximumSize(), b->sizeHint());
            // The icon is rendered at 20 pixels and compared with its resource file.
            QCOMPARE(b->icon().pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32),
                     resource(qPrintable(QString(":/images/%1.png").arg(icons[k]))));
        }
        QVERIFY(h->itemAt(h->count() - 1)->spacerItem());
    }
    // New File and Save File start enabled, but every button in enabled() stays off until a file
    // is chosen.
    QVERIFY(t->newFileButton->isEnabled() && t->saveFileButton->isEnabled());
    QCOMPARE(f.enabled(), QList<bool>({false, false, false, false, false}));
    QVERIFY(t->fileView->alternatingRowColors() && t->placementView->alternatingRowColors());
    QCOMPARE(t->fileView->model(), t->fileModel);
    QCOMPARE(t->placementView->model(), t->placementModel);
    // The placement model is a child of its view, so Qt deletes it along with the view.
    QCOMPARE(t->placementModel->parent(), t->placementView);
    QCOMPARE(t->fileModel->rowCount(), 2);
    // Names keep the data list's case, so the name is upper case here although the file on disk is
    // b.ipl.
    QCOMPARE(t->fileModel->rows().at(1).name, QString("DATA/MAPS/B.IPL"));
    QCOMPARE(t->placementModel->rowCount(), 0);
    QVERIFY(t->currentFile.isEmpty());
}

void TestIPLTree::rightClickSelectsOnlyThatRow()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    // Row 0, then Shift on row 2, selects all three placements. A right press and release on row 1
    // must narrow that to row 1 alone and make it current.
    f.openFile(0);
    Fixture::click(t->placementView, 0);
    Fixture::click(t->placementView, 2, Qt::ShiftModifier);
    QCOMPARE(t->placementView->selectionModel()->selectedRows().size(), 3);
    DialogDriver driver; // the row's menu
    driver.reject();
    const QRect r = t->placementView->visualRect(t->placementModel->index(1, 0));
    QTest::mousePress(t->placementView->viewport(), Qt::RightButton, {}, r.center());
    QTest::mouseRelease(t->placementView->viewport(), Qt::RightButton, {}, r.center());
    QCOMPARE(t->placementView->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(t->placementView->currentIndex().row(), 1);
}

void TestIPLTree::selectingFileAndPlacements()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    QSignalSpy context(t, &CIPLTree::setContext);
    QSignalSpy shown(t, &CIPLTree::showItem);
    QString err;
    {
        StderrCapture capture;
        // Choosing B.IPL prints one line of counts and announces row 1 exactly once through
        // setContext.
        Fixture::click(t->fileView, 1);
        err = capture.text();
    }
    QCOMPARE(err, QString("2,2\n"));
    QCOMPARE(context.count(), 1);
    QCOMPARE(context.at(0).at(0).toInt(), 1);
    QCOMPARE(t->currentFile, QString("DATA/MAPS/B.IPL"));
    // currentIPL must return the very CIPLFile that CGameData holds.
    QCOMPARE(t->currentIPL(), &f.file(1));
    QCOMPARE(f.modelUids(), QList<int>({f.file(1).instances[0].uid}));

    f.openFile(0);
    QCOMPARE(t->placementModel->rowCount(), 3);
    QCOMPARE(t->placementModel->data(t->placementModel->index(0, 0)).toInt(), 100);
    QCOMPARE(t->placementModel->data(t->placementModel->index(2, 1)).toString(), QString("lamp"));
    QCOMPARE(t->placementModel->data(t->placementModel->index(1, 1)).toString(), QString());
    // With a file chosen but no placement, only Delete File and New are on.
    QCOMPARE(f.enabled(), QList<bool>({true, true, false, false, false}));

    Fixture::click(t->placementView, 2);
    QCOMPARE(f.enabled(), QList<bool>({true, true, true, true, true}));
    const int uid = f.file(0).instances[2].uid;
    // The Edit button and a double-click on row 2 must each emit showItem carrying that
    // placement's uid, not its row or id.
    QTest::mouseClick(t->editButton, Qt::LeftButton);
    QTest::mouseDClick(t->placementView->viewport(), Qt::LeftButton, {},
                       t->placementView->visualRect(t->placementModel->index(2, 0)).center());
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(0).at(0).toInt(), uid);
    QCOMPARE(shown.at(1).at(0).toInt(), uid);

    // A Ctrl-click adds a row and a second one takes it away again.
    Fixture::click(t->placementView, 0, Qt::ControlModifier);
    QCOMPARE(t->placementView->selectionModel()->selectedRows().size(), 2);
    Fixture::click(t->placementView, 0, Qt::ControlModifier);
    QCOMPARE(t->placementView->selectionModel()->selectedRows().size(), 1);

    // The list follows changes made elsewhere, keeping the current row.
    Fixture::click(t->placementView, 1);
    // addInstance changes the file outside the panel, and the list catches up only when
    // iplSelected() runs again. The rebuilt list has 4 rows and keeps row 1 current, and the file
    // row turns red because modified is set.
    f.file(0).addInstance();
    f.file(0).modified = true;
    {
        StderrCapture err;
        t->iplSelected();
    }
    QCOMPARE(t->placementModel->rowCount(), 4);
    QCOMPARE(t->placementView->currentIndex().row(), 1);
    QCOMPARE(picture(t->fileModel->data(t->fileModel->index(0), Qt::DecorationRole)),
             resource(":/images/folderred.png"));

    // A click beside the rows leaves nothing selected; the buttons then act on nothing.
    QTest::mouseClick(t->placementView->viewport(), Qt::LeftButton, {},
                      QPoint(5, t->placementView->viewport()->height() - 3));
    QVERIFY(!t->placementView->selectionModel()->hasSelection());
    // instClicked and instSelected are called directly. With nothing selected, they must leave
    // only Delete File on and must not emit showItem.
    t->instClicked();
    QCOMPARE(f.enabled(), QList<bool>({true, false, false, false, false}));
    t->instSelected();
    QCOMPARE(shown.count(), 2);

    // With no file current, the panel has no file, and lists none.
    t->fileView->setCurrentIndex(QModelIndex());
    t->iplSelected();
    QVERIFY(t->currentFile.isEmpty());
    QCOMPARE(t->currentIPL(), nullptr);
    QCOMPARE(f.enabled(), QList<bool>({false, false, false, false, false}));
    QCOMPARE(t->placementModel->rowCount(), 0);
}

void TestIPLTree::keysChooseTheFile_data()
{
    // The from, keys and to rows are built by listKeyRows, given the prefix DATA/MAPS/B.
    listKeyRows("DATA/MAPS/B");
}

void TestIPLTree::keysChooseTheFile()
{
    QFETCH(int, from);
    QFETCH(QString, keys);
    QFETCH(int, to);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(from);
    QSignalSpy context(t, &CIPLTree::setContext);
    {
        StderrCapture err;
        pressListKeys(t->fileView, keys);
    }
    QCOMPARE(t->fileView->currentIndex().row(), to);
    // What "Add to Map" places into, and the map's Paste and New.
    QCOMPARE(t->currentIPL(), &f.file(to));
    QCOMPARE(t->currentFile, f.file(to).name);
    // Announced once: the key's cursor move and its selection are one choice.
    QCOMPARE(context.count(), 1);
    QCOMPARE(context.last().at(0).toInt(), to);
    QList<int> uids;
    for (const TIPLInstance &p : f.file(to).instances)
        uids << p.uid;
    // The placement list must hold exactly the chosen file's instances, in the same order.
    QCOMPARE(f.modelUids(), uids);
    QCOMPARE(f.enabled().mid(0, 2), QList<bool>({true, true}));

    // Each question names what its Yes acts on, and Yes does it.
    DialogDriver driver;
    // Answers are queued in order: No to the save question, so nothing is written, then Yes to the
    // delete question.
    driver.clickButton("No");
    driver.clickButton("Yes");
    QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
    {
        StderrCapture err;
        QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).text, "Save changes to " + f.file(to).name + "?");
    QCOMPARE(driver.seen.at(1).text, "Are you sure you want to delete " + f.file(to).name + "?");
    // Only the file the keys chose is deleted. The panel is then left with no file and announces
    // -1.
    QVERIFY(f.file(to).deleted);
    QVERIFY(!f.file(from).deleted);
    QCOMPARE(t->currentIPL(), nullptr);
    QCOMPARE(context.last().at(0).toInt(), -1);
}

void TestIPLTree::keysChooseThePlacement_data()
{
    QTest::addColumn<QString>("keys"); // key names or text typed, one after the other
    QTest::addColumn<int>("row");
    QTest::newRow("Down") << "Down" << 0;
    QTest::newRow("End") << "Down End" << 2;
    // Typed text goes to the view's keyboard search, which matches the first column's text, so
    // "102" reaches row 2.
    QTest::newRow("type-ahead") << "102" << 2;
}

void TestIPLTree::keysChooseThePlacement()
{
    QFETCH(QString, keys);
    QFETCH(int, row);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(0);
    // Without a current row any key to move starts on the first one.
    pressListKeys(t->placementView, keys);
    // The keys alone make a row current and selected, which enables every per-placement button.
    QCOMPARE(f.enabled(), QList<bool>({true, true, true, true, true}));
    QSignalSpy shown(t, &CIPLTree::showItem);
    QTest::mouseClick(t->editButton, Qt::LeftButton);
    QCOMPARE(shown.count(), 1);
    // showItem must carry the uid of the row the keys reached; each data row gives that row
    // explicitly.
    QCOMPARE(shown.at(0).at(0).toInt(), f.file(0).instances[row].uid);
}

void TestIPLTree::unhighlightedRowIsNoFile_data()
{
    QTest::addColumn<int>("open"); // the file open before, -1 for none
    QTest::addColumn<bool>("ctrlClick");
    // Focus coming in by Tab puts the list's cursor on its first row, highlighting nothing.
    QTest::newRow("Tab into the list") << -1 << false;
    QTest::newRow("Ctrl+click on the open file") << 0 << true;
}

void TestIPLTree::unhighlightedRowIsNoFile()
{
    QFETCH(int, open);
    QFETCH(bool, ctrlClick);
    Fixture f;
    CIPLTree *t = f.tree.get();
    if (open >= 0) f.openFile(open);
    QSignalSpy context(t, &CIPLTree::setContext);
    {
        StderrCapture err;
        if (ctrlClick) {
            Fixture::click(t->fileView, open, Qt::ControlModifier);
        } else {
            // The panel is made the active window first, so that setFocus and the Tab key take
            // effect.
            QApplication::setActiveWindow(t);
            t->saveFileButton->setFocus();
            QTest::keyClick(t->saveFileButton, Qt::Key_Tab);
            QVERIFY(t->fileView->hasFocus());
        }
    }
    // The view ends up with a current row but no selection. The checks below expect the panel to
    // treat that as no file chosen.
    QVERIFY(t->fileView->currentIndex().isValid());
    QVERIFY(!t->fileView->selectionModel()->hasSelection());
    // Nothing highlighted: nothing for Add to Map, Paste, New, Save File or Delete File.
    QVERIFY(t->currentFile.isEmpty());
    QCOMPARE(t->currentIPL(), nullptr);
    for (const QList<QVariant> &announced : context)
        QCOMPARE(announced.at(0).toInt(), -1);
    // With no file open beforehand, nothing is announced at all. After a Ctrl-click deselects the
    // open file, every announcement must be -1.
    QCOMPARE(context.isEmpty(), open < 0);
    QCOMPARE(f.enabled(), QList<bool>({false, false, false, false, false}));
    QCOMPARE(t->placementModel->rowCount(), 0);
    // Any dialog these two clicks opened would be recorded in seen, which must stay empty.
    DialogDriver none(500);
    QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
    QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    QVERIFY(none.seen.isEmpty());
}

void TestIPLTree::clickChoosesOnce()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    QSignalSpy context(t, &CIPLTree::setContext);
    // A click on another file, and on the open one again: each chooses it once, its line of
    // counts on stderr included.
    for (int row : {0, 1, 1}) {
        StderrCapture err;
        Fixture::click(t->fileView, row);
        QCOMPARE(err.text(), QString("2,2\n"));
        QCOMPARE(context.count(), 1);
        // takeFirst empties the spy, so each pass of the loop counts only its own announcement.
        QCOMPARE(context.takeFirst().at(0).toInt(), row);
        QCOMPARE(t->currentIPL(), &f.file(row));
    }
}

void TestIPLTree::dragChoosesTheRowsItPasses_data()
{
    // The open, rows and announced rows are supplied by listDragRows.
    listDragRows();
}

void TestIPLTree::dragChoosesTheRowsItPasses()
{
    QFETCH(int, open);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, announced);
    Fixture f;
    CIPLTree *t = f.tree.get();
    {
        StderrCapture err;
        // The third file gives the drag more rows to pass. refreshFileList is needed because
        // newIPL changes the data but not the panel's model.
        QVERIFY(f.data->newIPL("DATA/MAPS/C.IPL"));
    }
    t->refreshFileList();
    if (open >= 0) f.openFile(open);
    QSignalSpy context(t, &CIPLTree::setContext);
    {
        StderrCapture err;
        dragListRows(t->fileView, rows);
    }
    // No "no file" in between: it would empty the placement list and the map's destination.
    QList<int> chosen;
    for (const QList<QVariant> &c : context)
        chosen << c.at(0).toInt();
    QCOMPARE(chosen, announced);
    // The last row passed is the file that ends up chosen, and its placements fill the list.
    QCOMPARE(t->currentIPL(), &f.file(rows.last()));
    QCOMPARE(t->placementModel->rowCount(), f.file(rows.last()).instances.size());
}

void TestIPLTree::deletePlacements_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("left"); // rows of the fixture that remain
    // With two or more placements selected, the question is general; with one, it names that
    // placement's model.
    const QString several =
        "Are you sure you want to delete the currently selected Item Placements?";
    QTest::newRow("one, Yes") << QList<int>{2} << false << "Yes"
                              << "Are you sure you want to delete lamp?" << QList<int>{0, 1};
    QTest::newRow("one, No") << QList<int>{2} << false << "No"
                             << "Are you sure you want to delete lamp?" << QList<int>{0, 1, 2};
    // Both the close button and Escape must count as No.
    QTest::newRow("one, close button")
        << QList<int>{0} << false << "close button"
        << "Are you sure you want to delete road?" << QList<int>{0, 1, 2};
    QTest::newRow("one, Escape") << QList<int>{0} << false << "Escape"
                                 << "Are you sure you want to delete road?" << QList<int>{0, 1, 2};
    QTest::newRow("two with Shift, Yes")
        << QList<int>{0, 1} << true << "Yes" << several << QList<int>{2};
    QTest::newRow("two with Shift, No")
        << QList<int>{0, 1} << true << "No" << several << QList<int>{0, 1, 2};
    QTest::newRow("all, Yes") << QList<int>{0, 1, 2} << false << "Yes" << several << QList<int>{};
}

void TestIPLTree::deletePlacements()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, shift);
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(QList<int>, left);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(0);
    QList<int> uids;
    for (const TIPLInstance &p : f.file(0).instances)
        uids << p.uid;
    // For all three rows, row 1 is clicked first so a current row exists, and then selectAll adds
    // the rest.
    if (rows.size() == 3) {
        Fixture::click(t->placementView, 1);
        t->placementView->selectAll();
    } else {
        Fixture::click(t->placementView, rows.first());
        if (shift) Fixture::click(t->placementView, rows.last(), Qt::ShiftModifier);
    }
    // What the map would find at each redraw: the editor is closed while its placement lives.
    QList<int> countAtRedraw;
    connect(t, &CIPLTree::redraw, t, [&] { countAtRedraw << f.file(0).instances.size(); });
    DialogDriver driver;
    driver.answer(answer);
    QTest::mouseClick(t->deleteButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Delete Items"));
    QCOMPARE(driver.seen.at(0).text, text);

    QList<int> expected;
    for (int r : left)
        expected << uids.at(r);
    QList<int> remaining;
    for (const TIPLInstance &p : f.file(0).instances)
        remaining << p.uid;
    QCOMPARE(remaining, expected);
    QCOMPARE(f.modelUids(), expected);
    const bool removed = answer == "Yes";
    // The file is marked modified only when something was actually removed.
    QCOMPARE(f.file(0).modified, removed);
    // Each delete, even one answered No, redraws once with all 3 placements still present. A Yes
    // adds a second redraw after removal; for example, one Yes on lamp gives {3, 2}.
    QCOMPARE(countAtRedraw, removed ? QList<int>({3, int(left.size())}) : QList<int>({3}));
}

void TestIPLTree::streamPlacementsKept_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("left");
    // The test turns row 2, lamp, into a stream placement. A notice says it is kept, and a
    // question about the rest follows only if other rows were selected.
    const QString why = "streams are never written, so %1 would come back at the next start.";
    QTest::newRow("the stream placement alone")
        << QList<int>{2}
        << QStringList{"lamp comes from a binary placement stream and cannot be deleted: " +
                       why.arg("it")}
        << QList<int>{0, 1, 2};
    // With all three rows selected, 1 is kept and two remain, so the general question follows.
    // With rows 0 and 2, only road remains, so the question names road.
    QTest::newRow("all")
        << QList<int>{0, 1, 2}
        << QStringList{"1 of the selected placements come from a binary placement stream and are "
                       "kept: " +
                           why.arg("they"),
                       "Are you sure you want to delete the currently selected Item Placements?"}
        << QList<int>{2};
    QTest::newRow("one beside it")
        << QList<int>{0, 2}
        << QStringList{"1 of the selected placements come from a binary placement stream and are "
                       "kept: " +
                           why.arg("they"),
                       "Are you sure you want to delete road?"}
        << QList<int>{1, 2};
}

void TestIPLTree::streamPlacementsKept()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, left);
    Fixture f;
    CIPLTree *t = f.tree.get();
    // As if read from a binary stream, which no save writes.
    f.file(0).instances[2].binary = 1;
    f.openFile(0);
    QList<int> uids;
    for (const TIPLInstance &p : f.file(0).instances)
        uids << p.uid;
    for (int i = 0; i < rows.size(); ++i)
        Fixture::click(t->placementView, rows.at(i), i ? Qt::ControlModifier : Qt::NoModifier);
    DialogDriver driver;
    // OK acknowledges the notice and Yes answers the question. When the lamp is selected alone,
    // only the notice appears and the Yes goes unused.
    driver.clickButton("OK");
    driver.clickButton("Yes");
    QTest::mouseClick(t->deleteButton, Qt::LeftButton);
    QCOMPARE(driver.seen.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(driver.seen.at(i).title, QString("Delete Items"));
        QCOMPARE(driver.seen.at(i).text, texts.at(i));
    }
    QList<int> expected, remaining;
    for (int r : left)
        expected << uids.at(r);
    for (const TIPLInstance &p : f.file(0).instances)
        remaining << p.uid;
    QCOMPARE(remaining, expected);
    // The file is marked modified only when some non-stream placement was deleted.
    QCOMPARE(f.file(0).modified, left.size() < 3);
}

void TestIPLTree::deleteRefusedWhileStreamsLinkIt_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<bool>("refused");
    // Placement 1 stands for a stream placement whose LOD is placement 0: deleting 0 would
    // leave the stream on disk pointing at another placement; placement 2 comes after it.
    QTest::newRow("its LOD") << QList<int>{0} << QList<int>{0, 2} << true;
    QTest::newRow("after its LOD") << QList<int>{2} << QList<int>{0} << false;
    // With rows 0 and 2, Yes removes row 2 and the refusal then keeps row 0.
    QTest::newRow("both") << QList<int>{0, 2} << QList<int>{0} << true;
}

void TestIPLTree::deleteRefusedWhileStreamsLinkIt()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, left);
    QFETCH(bool, refused);
    Fixture f;
    CIPLTree *t = f.tree.get();
    CIPLFile &file = f.file(0);
    // Placement 1 becomes a stream placement whose lod is 0, the first placement.
    file.instances[1].binary = 1;
    file.instances[1].lod = 0;
    f.openFile(0);
    QList<int> uids;
    for (const TIPLInstance &p : file.instances)
        uids << p.uid;
    Fixture::click(t->placementView, rows.first());
    if (rows.size() > 1) Fixture::click(t->placementView, rows.last(), Qt::ControlModifier);
    // One placement refused is not asked about first; of several, the refusal follows Yes.
    const bool asked = !refused || rows.size() > 1;
    DialogDriver driver;
    if (asked) driver.clickButton("Yes");
    if (refused) driver.clickButton("OK");
    QTest::mouseClick(t->deleteButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    // For example, "both" shows the question answered Yes plus the refusal, two dialogs in all;
    // "its LOD" shows the refusal alone, one dialog.
    QCOMPARE(driver.seen.size(), int(asked) + int(refused));
    if (refused) {
        QCOMPARE(driver.seen.last().title, QString("Delete Items"));
        QVERIFY(driver.seen.last().text.contains("binary streams of DATA/MAPS/A.IPL"));
    }
    left << 1; // the stream placement itself
    std::sort(left.begin(), left.end());
    QList<int> expected;
    for (int r : left)
        expected << uids.at(r);
    QList<int> remaining;
    for (const TIPLInstance &p : file.instances)
        remaining << p.uid;
    QCOMPARE(remaining, expected);
    // The stream placement's lod must stay 0; in every case placement 0 is still first.
    QCOMPARE(file.instances[1].lod, 0);
}

// delItem and copyItem are called on a current but unselected row. They must do nothing: no
// dialog, no signal and no change to the file.
void TestIPLTree::nothingSelected()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(0);
    Fixture::click(t->placementView, 0);
    // clearSelection keeps the current index the click set, which is what makes this the
    // current-but-unselected case.
    t->placementView->clearSelection();
    QSignalSpy redraw(t, &CIPLTree::redraw);
    QSignalSpy shown(t, &CIPLTree::showItem);
    DialogDriver driver(1000);
    t->delItem();
    t->copyItem();
    QVERIFY(driver.seen.isEmpty());
    // As after a click that leaves no placement selected.
    QCOMPARE(f.enabled(), QList<bool>({true, false, false, false, false}));
    QCOMPARE(f.file(0).instances.size(), 3);
    QCOMPARE(redraw.count() + shown.count(), 0);
    QVERIFY(!f.file(0).modified);
}

void TestIPLTree::duplicate()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    CIPLFile &file = f.file(0);
    // As if read from a binary stream, so no save writes it.
    file.instances[2].binary = 1;
    file.instances[2].scaleX = 2;
    f.openFile(0);
    Fixture::click(t->placementView, 2);
    // Row 2 is selected first and row 0 is added with Ctrl, so row 2 is the one expected to be
    // copied.
    Fixture::click(t->placementView, 0, Qt::ControlModifier);
    QSignalSpy shown(t, &CIPLTree::showItem);
    QTest::mouseClick(t->duplicateButton, Qt::LeftButton);

    QCOMPARE(file.instances.size(), 4); // the first selected row only
    const TIPLInstance &src = file.instances[2];
    const TIPLInstance &copy = file.instances[3];
    // The copy takes the uid just before the file's nextUid, so nextUid has already moved past it.
    QCOMPARE(copy.uid, file.nextUid - 1);
    QVERIFY(copy.uid != src.uid);
    QCOMPARE(copy.id, src.id);
    QCOMPARE(copy.model, src.model);
    QCOMPARE(copy.interior, src.interior);
    QCOMPARE(copy.x, src.x);
    QCOMPARE(copy.y, src.y);
    QCOMPARE(copy.z, src.z);
    QCOMPARE(copy.rotation.z, src.rotation.z);
    QCOMPARE(copy.rotation.w, src.rotation.w);
    QCOMPARE(copy.lod, src.lod);
    QCOMPARE(copy.drawn, src.drawn);
    QCOMPARE(copy.definition, src.definition);
    // The non-default scale is carried over. binary is reset to 0, so the copy counts as an
    // ordinary placement that a save writes.
    QCOMPARE(copy.scaleX, 2.0);
    QCOMPARE(copy.binary, qint16(0));
    QVERIFY(file.modified);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toInt(), copy.uid);
    QCOMPARE(f.modelUids().last(), copy.uid);

    // The next save writes the copy and still leaves the stream placement out.
    QVERIFY(file.save());
    const QByteArray text = f.game.read("data/maps/a.ipl");
    // A count of exactly one means only the copy's line is written.
    QCOMPARE(text.count("102, lamp, 1, 7.5"), 1);
}

void TestIPLTree::saveFile_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    // The question comes even when the file is not marked modified, and only Yes writes.
    QTest::newRow("modified, Yes") << true << "Yes" << true;
    QTest::newRow("not modified, Yes") << false << "Yes" << true;
    QTest::newRow("close button") << true << "close button" << false;
    QTest::newRow("Escape") << true << "Escape" << false;
    QTest::newRow("No") << true << "No" << false;
}

void TestIPLTree::saveFile()
{
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(1);
    // A move that did not mark the file: the save writes it anyway.
    f.file(1).instances[0].x = 42;
    f.file(1).modified = modified;
    // iplSelected refreshes the panel, so the file row's icon reflects the modified value just
    // set.
    t->iplSelected();
    DialogDriver driver;
    driver.answer(answer);
    QTest::mouseClick(t->saveFileButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Save Changes"));
    QCOMPARE(driver.seen.at(0).text, QString("Save changes to DATA/MAPS/B.IPL?"));
    QCOMPARE(t->currentFile, QString("DATA/MAPS/B.IPL"));
    // The save rewrites b.ipl from memory, so the new coordinate 42 appears in its line.
    QCOMPARE(f.game.read("data/maps/b.ipl").contains("200, tree, 0, 42, 5, 5"), written);
    // The modified mark clears only after a write; any other answer leaves it as it was.
    QCOMPARE(f.file(1).modified, modified && !written);
    QCOMPARE(picture(t->fileModel->data(t->fileModel->index(1), Qt::DecorationRole)),
             resource(modified && !written ? ":/images/folderred.png" : ":/images/folder.png"));
    QCOMPARE(t->fileView->currentIndex().row(), 1);
}

void TestIPLTree::failedSaveIsTold()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(0);
    f.file(0).modified = true;
    const QByteArray before = f.game.read("data/maps/a.ipl");
    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("OK");
    // Writes fail while this flag is set, and it is reset right after so later writes succeed.
    GameFiles::failWritesForTesting(true);
    {
        StderrCapture err;
        t->saveFile();
    }
    GameFiles::failWritesForTesting(false);
    QVERIFY(driver.finished());
    // seen.at(0) is the save question answered Yes; seen.at(1) is the notice of the failure.
    QCOMPARE(driver.seen.at(1).title, QString("Save Changes"));
    QVERIFY(driver.seen.at(1).text.contains("could not be saved"));
    QVERIFY(driver.seen.at(1).text.contains("DATA/MAPS/A.IPL"));
    QVERIFY(f.file(0).modified);
    QCOMPARE(picture(t->fileModel->data(t->fileModel->index(0), Qt::DecorationRole)),
             resource(":/images/folderred.png"));
    // The mark stays red and the file on disk is unchanged.
    QCOMPARE(f.game.read("data/maps/a.ipl"), before);
}

void TestIPLTree::newFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    // The typed name is taken relative to DATA/MAPS. .IPL is appended unless the name already ends
    // in .ipl in either case, and such an ending becomes upper case.
    QTest::newRow("no extension") << "test"
                                  << "DATA/MAPS/test.IPL";
    QTest::newRow("lower case") << "test.ipl"
                                << "DATA/MAPS/test.IPL";
    QTest::newRow("upper case keeps one") << "test.IPL"
                                          << "DATA/MAPS/test.IPL";
    QTest::newRow("in a subfolder") << "sub/x"
                                    << "DATA/MAPS/sub/x.IPL";
}

void TestIPLTree::newFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    Fixture f;
    CIPLTree *t = f.tree.get();
    // A file inside sub makes that subfolder exist before the dialog is answered.
    f.game.write("data/maps/sub/keep.txt", "");
    QSignalSpy refresh(t, &CIPLTree::refreshList);
    QSignalSpy context(t, &CIPLTree::setContext);
    DialogDriver driver;
    driver.chooseFile(typed);
    {
        StderrCapture err;
        QTest::mouseClick(t->newFileButton, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Please choose a name and location"));
    QCOMPARE(int(f.data->ipls.size()), 3);
    QCOMPARE(f.file(2).name, name);
    // The DATA/MAPS part of the name corresponds to data/maps on disk in this folder.
    QVERIFY(QFileInfo::exists(f.game.file(QString(name).replace("DATA/MAPS", "data/maps"))));
    QCOMPARE(t->fileModel->rowCount(), 3);
    QCOMPARE(t->fileView->currentIndex().row(), 2);
    QCOMPARE(t->currentFile, name);
    // One refreshList is emitted and the new file, row 2, becomes current and is announced.
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(context.count(), 1);
    QCOMPARE(context.at(0).at(0).toInt(), 2);
    QCOMPARE(f.enabled().mid(0, 2), QList<bool>({true, true}));
}

void TestIPLTree::newFileRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace"); // the dialog asks before naming an existing file
    QTest::addColumn<QString>("message");
    // Each row gives the name typed (empty means the dialog is cancelled), whether the dialog's
    // replace question is expected, and part of the refusal message.
    QTest::newRow("cancelled") << "" << false << "";
    QTest::newRow("outside the game folder") << "OUTSIDE" << false << "inside the game folder";
    // a.ipl is already loaded. The dialog asks about replacing it, Yes is given, and the panel
    // still refuses.
    QTest::newRow("live file") << "a.ipl" << true << "already a file of this installation";
    // a.ipl exists on disk and A.IPL differs from it only by case.
    QTest::newRow("file on disk by another case")
        << "A.IPL" << false << "data/maps/A.IPL already exists";
    // orphan.IPL is written by the test beforehand, so the appended extension makes the name
    // collide with it.
    QTest::newRow("extension added names a file on disk")
        << "orphan" << false << "data/maps/orphan.IPL already exists";
}

void TestIPLTree::newFileRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QFETCH(QString, message);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.game.write("data/maps/orphan.IPL", "keep me");
    QTemporaryDir elsewhere;
    // This path lies in a separate temporary directory, outside the game folder.
    if (typed == "OUTSIDE") typed = elsewhere.path() + "/out.ipl";
    // A copy of the data list is kept to prove later that it did not change.
    const QByteArray dataList = f.data->dataListText.toLatin1();
    QSignalSpy refresh(t, &CIPLTree::refreshList);
    DialogDriver driver;
    if (typed.isEmpty())
        driver.reject();
    else
        driver.chooseFile(typed);
    if (replace) driver.clickButton("Yes");
    if (!message.isEmpty()) driver.clickButton("OK");
    {
        StderrCapture err;
        t->newFile();
    }
    QVERIFY(driver.finished());
    if (!message.isEmpty()) {
        QCOMPARE(driver.seen.last().title, QString("New File"));
        QVERIFY2(driver.seen.last().text.contains(message), qPrintable(driver.seen.last().text));
    }
    // Refusal must leave everything as it was: no file added, the data list unchanged and
    // unflagged, no refresh, nothing written outside, orphan.IPL intact, and a.ipl still five
    // lines long.
    QCOMPARE(int(f.data->ipls.size()), 2);
    QCOMPARE(f.data->dataListText.toLatin1(), dataList);
    QVERIFY(!f.data->dataListChanged);
    QCOMPARE(refresh.count(), 0);
    QVERIFY(!QFileInfo::exists(elsewhere.path() + "/out.ipl"));
    QCOMPARE(f.game.read("data/maps/orphan.IPL"), QByteArray("keep me"));
    QCOMPARE(f.game.read("data/maps/a.ipl").count("\n"), 5);
}

void TestIPLTree::deleteFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes") << "Yes";
    QTest::newRow("No") << "No";
    QTest::newRow("close button") << "close button";
    QTest::newRow("Escape") << "Escape";
}

void TestIPLTree::deleteFile()
{
    QFETCH(QString, answer);
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(0);
    Fixture::click(t->placementView, 0);
    QSignalSpy refresh(t, &CIPLTree::refreshList);
    QSignalSpy redraw(t, &CIPLTree::redraw);
    QSignalSpy context(t, &CIPLTree::setContext);
    DialogDriver driver;
    driver.answer(answer);
    QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.at(0).title, QString("Delete File"));
    QCOMPARE(driver.seen.at(0).text, QString("Are you sure you want to delete DATA/MAPS/A.IPL?"));
    const bool yes = answer == "Yes";
    QCOMPARE(f.file(0).deleted, yes);
    // The row stays in the model and is only hidden: rowCount is still 2 and row 1 is still B.IPL.
    QCOMPARE(t->fileView->isRowHidden(0, QModelIndex()), yes);
    QVERIFY(!t->fileView->isRowHidden(1, QModelIndex()));
    QCOMPARE(t->fileModel->rowCount(), 2);
    QCOMPARE(t->fileModel->rows().at(1).name, QString("DATA/MAPS/B.IPL"));
    QCOMPARE(refresh.count(), yes ? 1 : 0);
    QCOMPARE(redraw.count(), yes ? 1 : 0);
    // A Yes empties the placement list, clears the current file and redraws once.
    QCOMPARE(t->placementModel->rowCount(), yes ? 0 : 3);
    QCOMPARE(t->currentFile, yes ? QString() : QString("DATA/MAPS/A.IPL"));
    if (!yes) {
        QCOMPARE(context.count(), 0);
        return;
    }
    QCOMPARE(context.count(), 1);
    QCOMPARE(context.at(0).at(0).toInt(), -1);
    // With no current file, all four placement buttons are off.
    QCOMPARE(f.enabled().mid(1), QList<bool>({false, false, false, false}));

    // The deleted file's hidden row is nothing a button can act on.
    DialogDriver none(1000);
    t->saveFile();
    t->delFile();
    QVERIFY(none.seen.isEmpty());
    QVERIFY(!QFileInfo::exists(f.game.file("data/maps/A.IPL")) ||
            f.game.read("data/maps/a.ipl").contains("100, road"));
}

void TestIPLTree::deleteFileOfItsRow_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("deleted") << false;
    QTest::newRow("deleted meanwhile: told") << true;
}

void TestIPLTree::deleteFileOfItsRow()
{
    QFETCH(bool, fails);
    // A file the data list names twice is one row; a file deleted and made again under its name
    // is another row of that name.
    Fixture f("IPL DATA\\MAPS\\A.IPL\nIPL DATA\\MAPS\\B.IPL\nIPL DATA\\MAPS\\A.IPL\n");
    CIPLTree *t = f.tree.get();
    // The name listed twice is loaded once, so there are two files.
    QCOMPARE(int(f.data->ipls.size()), 2);
    {
        StderrCapture err;
        QVERIFY(f.data->deleteIPL(&f.file(0)));
        // ipls now holds the deleted A at 0, B at 1 and the new A at 2.
        QVERIFY(f.data->newIPL("DATA/MAPS/A.IPL"));
    }
    t->refreshFileList();
    f.openFile(2);
    QCOMPARE(t->currentIPL(), &f.file(2));
    QSignalSpy refresh(t, &CIPLTree::refreshList);
    DialogDriver driver;
    // The callback answers the delete question itself. When fails is set, it first deletes the
    // file another way while the question is still open.
    driver.then([&](QWidget *w) {
        // Gone by another way while the question was open.
        if (fails) f.data->deleteIPL(&f.file(2));
        QTest::mouseClick(qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    driver.clickButton("OK");
    QTest::mouseClick(t->deleteFileButton, Qt::LeftButton);
    QVERIFY(f.file(2).deleted);
    QVERIFY(!f.file(1).deleted);
    QVERIFY(!t->fileView->isRowHidden(1, QModelIndex()));
    // No line of the file's name is left.
    QCOMPARE(f.data->dataListText.count("A.IPL"), 0);
    if (fails) {
        // A failed delete gives a second dialog naming the file, and no refreshList.
        QCOMPARE(driver.seen.size(), 2);
        QCOMPARE(driver.seen.at(1).title, QString("Delete File"));
        QCOMPARE(driver.seen.at(1).text, QString("DATA/MAPS/A.IPL could not be deleted."));
        QCOMPARE(refresh.count(), 0);
        return;
    }
    QCOMPARE(driver.seen.size(), 1);
    // On success, the new A's row is hidden and one refreshList is emitted.
    QVERIFY(t->fileView->isRowHidden(2, QModelIndex()));
    QCOMPARE(refresh.count(), 1);
}

void TestIPLTree::deletedNameUsedAgain()
{
    Fixture f;
    CIPLTree *t = f.tree.get();
    f.openFile(1);
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        // B.IPL, row 1, is deleted with Yes; the block ends the driver before the name is used
        // again.
        t->delFile();
    }
    // Its name is free again; the new file of the same name is the last row.
    {
        StderrCapture err;
        QVERIFY(f.data->newIPL("DATA/MAPS/B.IPL"));
    }
    t->refreshFileList();
    f.openFile(2);
    QCOMPARE(t->currentFile, QString("DATA/MAPS/B.IPL"));
    // The new file, not the deleted one of a similar name, is the one open.
    QCOMPARE(t->currentIPL(), &f.file(2));
    // The new file starts with no placements, yet New and Delete File are on because a file is
    // chosen.
    QCOMPARE(t->placementModel->rowCount(), 0);
    QVERIFY(t->newButton->isEnabled());
    QVERIFY(t->deleteFileButton->isEnabled());
}

// Expands to the test main for this class. The moc include that follows supplies the Q_OBJECT code
// for a class declared in a .cpp file.
TOLVANE_TEST_MAIN(TestIPLTree)
#include "tst_ipltree.moc"
