/*
 * Tests drive the definition editor window through its fields, buttons, keys and the mouse, then
 * check what each step leaves in the definition, in its file's line, in the status bar and in the
 * colour of the field text. Each test builds a game fixture through Editor, which opens an editor
 * on one ID and deletes it at the end unless the window has already deleted itself. Several tests
 * open more editors on the same data with openEditor and close them through scope guards, so that
 * one editor's edits can be seen in another. The helpers flush deferred deletions, move the
 * pointer so that status tips show, find red text by its pixels and check that no two definitions
 * share an ID. Qt Test pairs each _data slot with the slot of the same name and runs that slot
 * once for each row the _data slot adds.
 */
#include "definitionfixture.h"
#include "glview.h"
#include "ideview.h"
#include "testmain.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>

namespace {

// An editor on a definition, shown so that its preview has a context.
IDEView *openEditor(CGameData *data, int id)
{
    // The capture lasts only while the editor is built and shown, and ends when the function
    // returns.
    StderrCapture err;
    // With no parent the editor is a top-level window, so its caller owns it: Editor's destructor
    // or a scope guard deletes it unless it has deleted itself on close.
    auto *view = new IDEView(nullptr, data, id);
    view->show();
    // A window that is not exposed in time only gives a warning, so the test goes on and fails
    // later on what it checks.
    if (!QTest::qWaitForWindowExposed(view)) qWarning("editor not exposed");
    return view;
}

// An editor on a definition of the fixture.
struct Editor : DefinitionGame
{
    // The base is built before the member, so the fixture's data exists when openEditor takes
    // data.get(); more adds file texts to the game's folder before it loads.
    explicit Editor(int id, int game = 2, const GameFileTexts &more = {})
        : DefinitionGame(game, more), view(openEditor(data.get(), id))
    {
    }
    // A closed editor deletes itself later, and the QPointer is then null, so only an editor that
    // is still alive is deleted here; this avoids a double delete.
    ~Editor()
    {
        if (view) delete view.data();
    }
    QPointer<IDEView> view;
};

// Runs the deletions that deleteLater posted, which processEvents alone does not deliver here, and
// then the events that those deletions posted in turn.
void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Moves the pointer over a widget: the window system moves it, and tells the window so.
void hover(QWidget *w)
{
    // The enter event reaches the widget after the move, so underMouse is polled until it holds or
    // the wait times out.
    QTest::mouseMove(w);
    QTRY_VERIFY(w->underMouse());
}

// Whether a widget shows red pixels, as red text draws them.
bool showsRed(QWidget *w)
{
    // The image is converted to RGB32 so that pixelColor gives the same components whatever format
    // grab returns.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when red is strong and green and blue are weak: (255, 0, 0) counts,
            // while grey (128, 128, 128) or black text does not.
            if (c.red() > 160 && c.green() < 90 && c.blue() < 90) ++red;
        }
    // More than four pixels are needed, so a few stray edge pixels in the field's frame do not
    // count as red text.
    return red > 4;
}

// Whether no two definitions hold one ID.
bool idsUnique(const CGameData &data)
{
    // Collects the ID of every definition in every file; data with no definitions gives true.
    QSet<quint32> ids;
    for (const auto &ide : data.ides)
        for (const TIDEObject &d : ide->objects) {
            // The first ID seen twice answers false at once.
            if (ids.contains(d.id)) return false;
            ids.insert(d.id);
        }
    return true;
}

} // namespace

// Each private slot is one test; the shared fixture lamp is ID 7 in file 0, held at place 2 with
// the line "7, lamp, street, 1, 50, 4", that is ID, model, dictionary, count, distance and flags.
class TestIDEView : public QObject
{
    Q_OBJECT
private slots:
    void opens();
    void unknownIdOpensEmpty();
    void fieldsWriteThrough_data();
    void fieldsWriteThrough();
    void typedReadsBack_data();
    void typedReadsBack();
    void idHeldElsewhere_data();
    void idHeldElsewhere();
    void idHeldByTheGame_data();
    void idHeldByTheGame();
    void refusedKeepsTheLastFinishedEdit();
    void refusedTextShown_data();
    void refusedTextShown();
    void closeAsksAboutRefusedText_data();
    void closeAsksAboutRefusedText();
    void oddLineAsksNothing_data();
    void oddLineAsksNothing();
    void undoAndCancelGiveNoHeldId_data();
    void undoAndCancelGiveNoHeldId();
    void typingKeepsTheIdItBeganWith_data();
    void typingKeepsTheIdItBeganWith();
    void reasonFollowsOtherEditors_data();
    void reasonFollowsOtherEditors();
    void twoEditorsOnOneDefinition();
    void hours();
    void undoSaveCancel_data();
    void undoSaveCancel();
    void escapeCloses_data();
    void escapeCloses();
    void addToMap();
    void followsItsRecord();
};

// Opening fills each field from the definition's line and leaves the file unmodified, since
// opening changes nothing.
void TestIDEView::opens()
{
    Editor e(7);
    IDEView *v = e.view;
    QCOMPARE(v->windowTitle(), QString("Item Definition"));
    QCOMPARE(v->modelEdit->text(), QString("lamp"));
    QCOMPARE(v->lodEdit->text(), QString("50"));
    QCOMPARE(v->flagsEdit->text(), QString("4"));
    QCOMPARE(v->lineEdit->text(), QString("7, lamp, street, 1, 50, 4"));
    // Lamp has no hours, so it is shown as an objs definition.
    QVERIFY(v->typeLabel->text().contains("objs"));
    QVERIFY(v->countEdit->isEnabled());
    // The preview was loaded once its context existed; the model is not in any archive.
    QTRY_VERIFY(v->previewModel != nullptr);
    QVERIFY(v->previewCache != nullptr);
    // Loading the preview writes nothing to the definition's file.
    QVERIFY(!e.file(0).modified);

    // Definition 20 of game 3 is a tobj one, and there the count field is disabled.
    Editor sa(20, 3);
    QVERIFY(!sa.view->countEdit->isEnabled());
    QVERIFY(sa.view->typeLabel->text().contains("tobj"));
}

// No definition holds 999, so the editor opens with no definition and builds no ID field; it still
// closes as any editor does.
void TestIDEView::unknownIdOpensEmpty()
{
    Editor e(999);
    QVERIFY(!e.view->definition);
    QVERIFY(!e.view->idEdit);
    QSignalSpy closed(e.view.data(), &IDEView::closeMe);
    e.view->close();
    // The editor deletes itself on close, so the QPointer is null only after the deferred deletion
    // has run.
    flush();
    QCOMPARE(closed.count(), 1);
    QVERIFY(e.view.isNull());
}

// Each row names a field by its object name, the text set into it, and the line the file holds for
// lamp afterwards.
void TestIDEView::fieldsWriteThrough_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("id") << "idEdit"
                        << "15"
                        << "15, lamp, street, 1, 50, 4";
    // A text that is no number stores 0.
    QTest::newRow("id not a number") << "idEdit"
                                     << "12x"
                                     << "0, lamp, street, 1, 50, 4";
    // Text the file cannot carry back leaves the definition as it was, also when it is set.
    QTest::newRow("id above int") << "idEdit"
                                  << "4294967295"
                                  << "7, lamp, street, 1, 50, 4";
    QTest::newRow("model as typed") << "modelEdit"
                                    << "Lamp2"
                                    << "7, Lamp2, street, 1, 50, 4";
    // A space would split the name into two fields when the games read the line, so the definition
    // keeps "lamp".
    QTest::newRow("model with a space within") << "modelEdit"
                                               << "Lamp 2"
                                               << "7, lamp, street, 1, 50, 4";
    // ID 12 is held by tree in another file, so lamp keeps 7.
    QTest::newRow("id another file holds") << "idEdit"
                                           << "12"
                                           << "7, lamp, street, 1, 50, 4";
    QTest::newRow("model with a space in front") << "modelEdit"
                                                 << " Lamp2"
                                                 << "7, lamp, street, 1, 50, 4";
    // The count is kept in 8 bits: 300 − 256 = 44.
    QTest::newRow("count cut to 8 bits") << "countEdit"
                                         << "300"
                                         << "7, lamp, street, 44, 50, 4";
    // In 8 bits, −1 is held as 255.
    QTest::newRow("count -1") << "countEdit"
                              << "-1"
                              << "7, lamp, street, 255, 50, 4";
    // The distance is kept in 16 bits: 70000 − 65536 = 4464.
    QTest::newRow("distance cut") << "lodEdit"
                                  << "70000"
                                  << "7, lamp, street, 1, 4464, 4";
    // 40000 is above 32767, so it is read back signed: 40000 − 65536 = −25536.
    QTest::newRow("distance signed") << "lodEdit"
                                     << "40000"
                                     << "7, lamp, street, 1, -25536, 4";
    QTest::newRow("flags") << "flagsEdit"
                           << "-3"
                           << "7, lamp, street, 1, 50, -3";
}

// setText, without keys, is enough to write a field through to the definition, to its file's line
// and to the line field shown.
void TestIDEView::fieldsWriteThrough()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, line);
    Editor e(7);
    TIDEObject &d = e.object(0, 2);
    // Marked loaded beforehand, so that the check below shows whether the edit cleared the mark.
    d.loaded = true;
    {
        // The capture ends before the checks, so only what the edit prints falls into it.
        StderrCapture err;
        e.view->findChild<QLineEdit *>(field)->setText(text);
    }
    QCOMPARE(e.file(0).lineText(2), line);
    QCOMPARE(e.view->lineEdit->text(), line);
    QVERIFY(!d.loaded);
    // An edit alone does not mark the file modified; Save or a close with edits kept does that.
    QVERIFY(!e.file(0).modified);
}

// What each field holds after the keys, and that a save of it reads back as held.
void TestIDEView::typedReadsBack_data()
{
    // The columns are the field, the keys typed, the text the field then shows, lamp's stored
    // line, and whether a message remains in the status bar.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("explained"); // the status bar says why a key or the text is refused
    QTest::newRow("model, comma") << "modelEdit"
                                  << "road,"
                                  << "road"
                                  << "7, road, street, 1, 50, 4" << true;
    // The comma is dropped, but once the later keys are taken the bar holds no reason any more.
    QTest::newRow("model, comma within") << "modelEdit"
                                         << "road,x"
                                         << "roadx"
                                         << "7, roadx, street, 1, 50, 4" << false;
    // Text refused keeps what the definition held before the typing, not a prefix typed on the
    // way: the games would read "roads y" as two fields, and "1" on the way to "12" is no ID
    // the user asked for.
    QTest::newRow("dictionary, comma and space") << "txdEdit"
                                                 << "roads, y"
                                                 << "roads y"
                                                 << "7, lamp, street, 1, 50, 4" << true;
    QTest::newRow("model, space within") << "modelEdit"
                                         << "my road"
                                         << "my road"
                                         << "7, lamp, street, 1, 50, 4" << true;
    // ID 10 is held by road in lamp's own file, so the text stays red and lamp keeps 7.
    QTest::newRow("id held in its file") << "idEdit"
                                         << "10"
                                         << "10"
                                         << "7, lamp, street, 1, 50, 4" << true;
    QTest::newRow("id held in another file") << "idEdit"
                                             << "12"
                                             << "12"
                                             << "7, lamp, street, 1, 50, 4" << true;
    QTest::newRow("model, space in front") << "modelEdit"
                                           << " pole"
                                           << " pole"
                                           << "7, lamp, street, 1, 50, 4" << true;
    QTest::newRow("model, space after") << "modelEdit"
                                        << "pole "
                                        << "pole "
                                        << "7, lamp, street, 1, 50, 4" << true;
    // The last letter is outside Latin-1, so the field does not take it and stores "pole".
    QTest::newRow("model, beyond Latin-1") << "modelEdit" << QString::fromUtf8("poleЖ") << "pole"
                                           << "7, pole, street, 1, 50, 4" << true;
    // A tenth digit would make 3000000000, which is above 2147483647, so the last zero is refused
    // and nine digits stay: 300000000.
    QTest::newRow("id 3000000000") << "idEdit"
                                   << "3000000000"
                                   << "300000000"
                                   << "300000000, lamp, street, 1, 50, 4" << true;
    // A text that is no number stores 0, as in the other numeric fields.
    QTest::newRow("id -5") << "idEdit"
                           << "-5"
                           << "-"
                           << "0, lamp, street, 1, 50, 4" << true;
    // 2147483647 is the largest ID that is taken, and nothing is explained.
    QTest::newRow("id, largest") << "idEdit"
                                 << "2147483647"
                                 << "2147483647"
                                 << "2147483647, lamp, street, 1, 50, 4" << false;
    // Adding the last 8 would give 2147483648, one above the largest, so the key is refused and
    // 214748364 is stored.
    QTest::newRow("id, one above") << "idEdit"
                                   << "2147483648"
                                   << "214748364"
                                   << "214748364, lamp, street, 1, 50, 4" << true;
    QTest::newRow("id, letter") << "idEdit"
                                << "12x"
                                << "12x"
                                << "0, lamp, street, 1, 50, 4" << false;
    // Held in 8 and 16 bits, as the file's reader holds them too.
    QTest::newRow("count 300") << "countEdit"
                               << "300"
                               << "300"
                               << "7, lamp, street, 44, 50, 4" << false;
    QTest::newRow("count -1") << "countEdit"
                              << "-1"
                              << "-1"
                              << "7, lamp, street, 255, 50, 4" << false;
    QTest::newRow("distance 70000") << "lodEdit"
                                    << "70000"
                                    << "70000"
                                    << "7, lamp, street, 1, 4464, 4" << false;
    QTest::newRow("distance 40000") << "lodEdit"
                                    << "40000"
                                    << "40000"
                                    << "7, lamp, street, 1, -25536, 4" << false;
    QTest::newRow("flags -3") << "flagsEdit"
                              << "-3"
                              << "-3"
                              << "7, lamp, street, 1, 50, -3" << false;
    // The field takes the digits, but the value does not fit the flags, so 0 is stored.
    QTest::newRow("flags above int") << "flagsEdit"
                                     << "3000000000"
                                     << "3000000000"
                                     << "7, lamp, street, 1, 50, 0" << false;
}

// Types the text key by key, then saves lamp's file and reads it again, so that what was stored is
// also what the file gives back.
void TestIDEView::typedReadsBack()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, line);
    QFETCH(bool, explained);
    Editor e(7);
    auto *edit = e.view->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setFocus();
    StderrCapture err;
    // Over the whole text, key by key, as the user types.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // keyClick takes a Latin-1 character only, so any other character is sent as a key event that
    // carries its text.
    for (const QChar c : typed) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), shown);
    QCOMPARE(e.file(0).lineText(2), line);
    QCOMPARE(!e.view->statusBar()->currentMessage().isEmpty(), explained);

    // A second file object on the same folder, name, archives, game and cache reads the saved text
    // anew, without the objects held in memory.
    QVERIFY(e.file(0).save());
    CIDEFile again(e.data->folder, e.file(0).name, e.data->archives, e.data->game, e.file(0).cache);
    QVERIFY(again.read());
    QCOMPARE(again.objects.size(), e.file(0).objects.size());
    auto fields = [](const TIDEObject &o) {
        return QStringList{QString::number(o.id),
                           o.model,
                           o.txd,
                           QString::number(o.objectCount),
                           QString::number(o.drawDistance),
                           QString::number(o.flags),
                           QString::number(o.timeOn),
                           QString::number(o.timeOff)};
    };
    // Every field, hours included, must read back as it is held, for example a count of 44 after
    // 300 was typed.
    QCOMPARE(fields(again.objects[2]), fields(e.object(0, 2)));
}

void TestIDEView::idHeldElsewhere_data()
{
    // "dup " and "taken " in front of a typed ID are taken off by the test, after it has given
    // tree ID 7 in one of those two ways.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why"); // empty when the ID is taken
    QTest::newRow("its file") << "10"
                              << "ID 10 is held by \"road\" in DATA\\MAPS\\A.IDE.";
    QTest::newRow("another file") << "12"
                                  << "ID 12 is held by \"tree\" in DATA\\MAPS\\B.IDE.";
    QTest::newRow("its own") << "7"
                             << "";
    QTest::newRow("free") << "15"
                          << "";
    // A file may hold two definitions with one ID already: the one opened keeps its own.
    QTest::newRow("its own, held by another too") << "dup 7"
                                                  << "";
    // One that took it since holds it: two would hold it then.
    QTest::newRow("its own, taken since") << "taken 7"
                                          << "ID 7 is held by \"tree\" in DATA\\MAPS\\B.IDE.";
}

// Types an ID over lamp's, then checks the reason given, what the definition took, and what a
// later edit of another field stores.
void TestIDEView::idHeldElsewhere()
{
    QFETCH(QString, typed);
    QFETCH(QString, why);
    Editor e(7);
    for (const QString &how : {QStringLiteral("dup "), QStringLiteral("taken ")}) {
        // Each prefix is handled at most once, and text without a prefix skips the loop.
        if (!typed.startsWith(how)) continue;
        TIDEObject &tree = e.object(1, 0);
        // As if its file had come with it.
        if (how == "dup ") tree.sourceId = 7;
        tree.setId(7);
        // The prefix was only a marker for the row, so the rest is what gets typed.
        typed = typed.mid(how.size());
    }
    StderrCapture err;
    e.view->idEdit->setFocus();
    QTest::keyClick(e.view->idEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e.view->idEdit, typed);
    QCOMPARE(e.view->idEdit->text(), typed);
    QCOMPARE(e.view->statusBar()->currentMessage(), why);
    // An ID that is taken is stored as typed; a refused one leaves lamp with 7.
    QCOMPARE(e.object(0, 2).id, why.isEmpty() ? typed.toUInt() : 7u);
    // Another field's edit stores nothing of the refused ID either.
    e.view->flagsEdit->setFocus();
    QTest::keyClicks(e.view->flagsEdit, "1");
    // The first field of the line is the stored ID: the typed one if taken, else still 7.
    QCOMPARE(e.file(0).lineText(2).section(',', 0, 0), why.isEmpty() ? typed : QString("7"));
}

void TestIDEView::idHeldByTheGame_data()
{
    // Extra file texts for the game's folder: a list naming an IDE file and that file's cars or
    // peds lines.
    QTest::addColumn<GameFileTexts>("more");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    const QByteArray car = "cars\n90, car1, car1, car, CAR1, CAR1, null, normal, 10, 7, 0\nend\n";
    // Named as default.dat writes it, not as the folder spells it.
    QTest::newRow("the game's lists")
        << GameFileTexts{{"data/default.dat", "IDE DATA\\DEFAULT.IDE\n"}, {"data/default.ide", car}}
        << "90"
        << "ID 90 is held by \"car1\" in DATA\\DEFAULT.IDE.";
    QTest::newRow("a file default.dat names")
        << GameFileTexts{{"data/default.dat", "IDE DATA\\CARS.IDE\n"}, {"data/cars.ide", car}}
        << "90"
        << "ID 90 is held by \"car1\" in DATA\\CARS.IDE.";
    QTest::newRow("a peds line of its own file")
        << GameFileTexts{{"data/maps/a.ide",
                          "peds\n95, ped1, ped1, CIVMALE, STAT_STREET_GUY, man, 03, null, 9, 9\n"
                          "end\n"}}
        << "95"
        << "ID 95 is held by \"ped1\" in DATA\\MAPS\\A.IDE.";
}

// IDs held by cars or peds lines, in files the game's lists name, refuse lamp's ID just as other
// objs definitions do.
void TestIDEView::idHeldByTheGame()
{
    QFETCH(GameFileTexts, more);
    QFETCH(QString, typed);
    QFETCH(QString, why);
    Editor e(7, 2, more);
    StderrCapture err;
    retype(e.view->idEdit, typed);
    QCOMPARE(e.view->idEdit->text(), typed);
    QCOMPARE(e.view->statusBar()->currentMessage(), why);
    // The refused ID leaves lamp with 7.
    QCOMPARE(e.object(0, 2).id, 7u);
}

// Refused text gives back the values of the last finished edit, not the values lamp had when the
// editor opened.
void TestIDEView::refusedKeepsTheLastFinishedEdit()
{
    Editor e(7);
    StderrCapture err;
    QLineEdit *id = e.view->idEdit;
    id->setFocus();
    // This local lambda hides the fixture's retype here: it selects all the text and then types
    // the new text.
    auto retype = [&](const char *text) {
        QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(id, text);
    };
    retype("15");
    // Return finishes the edit of 15, so 15 is what later refused text keeps.
    QTest::keyClick(id, Qt::Key_Return);
    // 10 is held by road, so it is refused and lamp stays at 15, not 7.
    retype("10");
    QCOMPARE(e.object(0, 2).id, 15u);
    // Undo gives the definition its first values, and they are what a refused ID keeps then.
    QTest::mouseClick(e.view->undoButton, Qt::LeftButton);
    QCOMPARE(e.object(0, 2).id, 7u);
    id->setFocus();
    retype("12");
    // After Undo, the refused 12 keeps 7.
    QCOMPARE(e.object(0, 2).id, 7u);
    QCOMPARE(e.view->lineEdit->text(), QString("7, lamp, street, 1, 50, 4"));
}

void TestIDEView::refusedTextShown_data()
{
    QTest::addColumn<QString>("field");
    // at is an index into the line split at ", ": 0 is the ID, 1 the model, 2 the dictionary.
    QTest::addColumn<int>("at"); // the field's place in the line
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("stored"); // text typed over it that the definition takes
    const QString space = "A name cannot hold a space: the game reads it as two fields.";
    QTest::newRow("ID another definition holds")
        << "idEdit" << 0 << "12"
        << "ID 12 is held by \"tree\" in DATA\\MAPS\\B.IDE."
        << "15";
    QTest::newRow("model with a space") << "modelEdit" << 1 << "my road" << space << "myroad";
    QTest::newRow("texture with a space") << "txdEdit" << 2 << "my road" << space << "myroad";
}

// Refused text turns the field red and puts its reason in the bar; text that can be stored turns
// it back and clears the bar.
void TestIDEView::refusedTextShown()
{
    QFETCH(QString, field);
    QFETCH(int, at);
    QFETCH(QString, typed);
    QFETCH(QString, why);
    QFETCH(QString, stored);
    Editor e(7);
    IDEView *v = e.view;
    auto *edit = v->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QVERIFY(!showsRed(edit));
    // The pointer starts over a widget without a status tip.
    hover(v->typeLabel);
    StderrCapture err;
    retype(edit, typed);
    QCOMPARE(edit->text(), typed);
    QVERIFY(showsRed(edit));
    QCOMPARE(v->statusBar()->currentMessage(), why);
    // A status tip takes the bar while the mouse is over a field that has one; the reason comes
    // back once it has left.
    hover(v->lodEdit);
    QCOMPARE(v->statusBar()->currentMessage(), QString("Object's Draw Distance"));
    hover(v->typeLabel);
    QCOMPARE(v->statusBar()->currentMessage(), why);
    QVERIFY(showsRed(edit));

    retype(edit, stored);
    // The replacement is stored, so the field is no longer red and the bar is empty.
    QVERIFY(!showsRed(edit));
    QCOMPARE(v->statusBar()->currentMessage(), QString());
    // The stored text shows in the line at the field's place, for example "myroad" at place 1 for
    // the model.
    QCOMPARE(e.file(0).lineText(2).split(", ").at(at), stored);
}

void TestIDEView::closeAsksAboutRefusedText_data()
{
    // Each way of closing is run with a Yes and a No answer; closing the question or pressing
    // Escape to it counts as No, and Cancel and Undo ask nothing.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer"); // empty: nothing is asked
    QTest::addColumn<bool>("closes");
    for (const char *how : {"Save", "Escape", "title bar"}) {
        QTest::addRow("%s, Yes", how) << how << "Yes" << true;
        QTest::addRow("%s, No", how) << how << "No" << false;
    }
    QTest::newRow("title bar, the question closed") << "title bar"
                                                    << "close button" << false;
    QTest::newRow("Escape, Escape to the question") << "Escape"
                                                    << "Escape" << false;
    QTest::newRow("Cancel") << "Cancel" << QString() << true;
    QTest::newRow("Undo") << "Undo" << QString() << false;
}

// Two fields hold refused text, ID 12 held by tree and a model with a space; each way of leaving
// is then checked for the question asked, whether the window closes, and what lamp and its fields
// hold.
void TestIDEView::closeAsksAboutRefusedText()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    Editor e(7);
    IDEView *v = e.view;
    QSignalSpy closed(v, &IDEView::closeMe);
    StderrCapture err;
    retype(v->idEdit, "12");
    retype(v->modelEdit, "my road");
    // The answer is set up before the action, since the question comes up during that action.
    DialogDriver driver;
    if (!answer.isEmpty()) driver.answer(answer);
    if (how == "Save")
        QTest::mouseClick(v->saveButton, Qt::LeftButton);
    else if (how == "Cancel")
        QTest::mouseClick(v->cancelButton, Qt::LeftButton);
    else if (how == "Undo")
        QTest::mouseClick(v->undoButton, Qt::LeftButton);
    else if (how == "Escape")
        QTest::keyClick(v->modelEdit, Qt::Key_Escape);
    else
        closeFromTitleBar(v);
    QVERIFY(driver.finished());
    // A question is asked only in the rows that give an answer.
    QCOMPARE(driver.seen.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        QCOMPARE(driver.seen[0].title, QString("Item Definition"));
        // The question lists each refused field with its text and what the definition keeps, one
        // field to a line.
        QCOMPARE(driver.seen[0].text, QString("These fields hold text that is not stored:\n"
                                              "ID Number \"12\": the definition keeps 7\n"
                                              "Model Name \"my road\": the definition keeps "
                                              "\"lamp\"\n\n"
                                              "Close the window all the same?"));
    }
    // Whatever the answer, the definition keeps what it held.
    QCOMPARE(e.file(0).lineText(2), QString("7, lamp, street, 1, 50, 4"));
    QCOMPARE(closed.count(), closes ? 1 : 0);
    // Save marks the file once it closes; the title bar and Escape only for an edit kept.
    QCOMPARE(e.file(0).modified, how == "Save" && closes);
    flush();
    QCOMPARE(e.view.isNull(), closes);
    if (closes) return;
    // Undo puts lamp's values back in the fields and clears the red, while the other ways that
    // stay open leave the typed text shown in red.
    const bool typed = how != "Undo";
    QCOMPARE(v->idEdit->text(), QString(typed ? "12" : "7"));
    QCOMPARE(v->modelEdit->text(), QString(typed ? "my road" : "lamp"));
    QCOMPARE(showsRed(v->idEdit), typed);
    QCOMPARE(showsRed(v->modelEdit), typed);
}

void TestIDEView::oddLineAsksNothing_data()
{
    // Lines that a file holds but that typing would refuse: a model with a space, and an ID below
    // 0.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("id");
    QTest::newRow("a name with a space") << QByteArray("13, my tree, veg, 1, 80, 0") << 13;
    QTest::newRow("an ID out of range") << QByteArray("-1, bush, veg, 1, 80, 0") << -1;
}

// A definition whose line the editor would refuse, as typed, holds what its fields show: they
// are not red, and closing asks nothing.
void TestIDEView::oddLineAsksNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(int, id);
    // A file with this one line is added, and the data list for game 2 names it, so the editor
    // opens on that line's ID.
    Editor e(id, 2,
             {{"data/maps/c.ide", "objs\n" + line + "\nend\n"},
              {DataList::relativePath(2), "IDE DATA\\MAPS\\C.IDE\n"}});
    IDEView *v = e.view;
    QVERIFY(v->definition);
    for (QLineEdit *edit : {v->idEdit, v->modelEdit, v->txdEdit})
        QVERIFY2(!showsRed(edit), qPrintable(edit->objectName()));
    // The fields show what the definition holds, so no field counts as refused, however its text
    // would fare as typed.
    QVERIFY(v->refusedFields().isEmpty());
    DialogDriver driver;
    closeFromTitleBar(v);
    flush();
    QVERIFY(driver.seen.isEmpty());
    QVERIFY(e.view.isNull());
}

void TestIDEView::undoAndCancelGiveNoHeldId_data()
{
    QTest::addColumn<QString>("how");
    // The holder's file saved in between: its line then gives the ID, as lamp's still does.
    QTest::addColumn<bool>("treeSaved");
    // Six rows: each of the three ways, with tree's file saved in between or not.
    for (const bool saved : {false, true})
        for (const char *how : {"typed", "Undo", "Cancel"})
            QTest::addRow("%s%s", how, saved ? ", tree's file saved" : "") << how << saved;
}

// Lamp moves to 15 and tree takes the freed 7; lamp then asks for 7 again, by typing, by Undo or
// by Cancel, and must keep 15, so that two definitions never hold 7, in memory or after saving.
void TestIDEView::undoAndCancelGiveNoHeldId()
{
    QFETCH(QString, how);
    QFETCH(bool, treeSaved);
    Editor e(7);
    QPointer<IDEView> tree = openEditor(e.data.get(), 12);
    // The guard deletes tree's editor when the test ends, unless the editor is already gone.
    const auto closeTree = qScopeGuard([&] { delete tree.data(); });
    IDEView *lamp = e.view;
    TIDEObject &lampDef = e.object(0, 2);
    StderrCapture err;
    retype(lamp->idEdit, "15");
    retype(lamp->modelEdit, "pole");
    // Tree's window is made active so that its field gets the keys.
    QApplication::setActiveWindow(tree);
    retype(tree->idEdit, "7");
    QCOMPARE(lampDef.id, 15u);
    QCOMPARE(e.object(1, 0).id, 7u);
    if (treeSaved) {
        // Marked unsaved so that the save writes tree's file with ID 7.
        tree->markUnsaved();
        QVERIFY(e.file(1).save());
    }
    QApplication::setActiveWindow(lamp);
    const QString held = "ID 7 is held by \"tree\" in DATA\\MAPS\\B.IDE.";
    const QString kept = held + " The definition keeps ID 15.";
    if (how == "typed") {
        retype(lamp->idEdit, "7");
        QCOMPARE(lamp->statusBar()->currentMessage(), held);
        QCOMPARE(lampDef.model, QString("pole"));
    } else if (how == "Undo") {
        // Clicked as a hand does, with the pointer on the button and its status tip shown; the
        // notice stays once the pointer has left it.
        lamp->raise();
        hover(lamp->undoButton);
        QTest::mouseClick(lamp->undoButton, Qt::LeftButton);
        // Undo gives the model back, but 7 is tree's now, so lamp keeps 15 and the bar says so.
        QCOMPARE(lamp->statusBar()->currentMessage(), kept);
        hover(lamp->typeLabel);
        QCOMPARE(lamp->statusBar()->currentMessage(), kept);
        QCOMPARE(lamp->idEdit->text(), QString("15"));
        QCOMPARE(lamp->modelEdit->text(), QString("lamp"));
        QCOMPARE(lampDef.model, QString("lamp"));
    } else {
        DialogDriver driver;
        driver.clickButton("OK");
        QTest::mouseClick(lamp->cancelButton, Qt::LeftButton);
        QVERIFY(driver.finished());
        QCOMPARE(driver.seen[0].title, QString("Item Definition"));
        QCOMPARE(driver.seen[0].text, kept);
        flush();
        QVERIFY(e.view.isNull());
        QCOMPARE(lampDef.model, QString("lamp"));
    }
    QCOMPARE(lampDef.id, 15u);
    QVERIFY(idsUnique(*e.data));

    // Each editor still open marks its file, then all files are saved and read into a new game,
    // where the IDs must still be unique.
    for (IDEView *open : {e.view.data(), tree.data()})
        if (open) open->markUnsaved();
    QVERIFY(e.data->saveAll());
    CGameData again(e.files.path(), 2);
    QVERIFY(again.load());
    QVERIFY(idsUnique(again));
    QCOMPARE(again.ides[0]->objects[2].id, 15u);
    QCOMPARE(again.ides[1]->objects[0].id, 7u);
}

void TestIDEView::typingKeepsTheIdItBeganWith_data()
{
    QTest::addColumn<bool>("refusedBefore");
    // The second editor's field still shows 7, which tree has taken since.
    QTest::newRow("a second editor") << false;
    // Its field holds text refused before the first editor changed the ID.
    QTest::newRow("a second editor's refused text") << true;
}

// Lamp's two editors and tree's: refused text gives lamp what it held when that typing began,
// never a number typed on the way nor one another definition holds.
void TestIDEView::typingKeepsTheIdItBeganWith()
{
    // Two editors on lamp and one on tree; lamp moves to 15 and tree takes 7; then the second lamp
    // editor meets refused text, and lamp must stay at 15.
    QFETCH(bool, refusedBefore);
    Editor e(7);
    QPointer<IDEView> second = openEditor(e.data.get(), 7);
    QPointer<IDEView> tree = openEditor(e.data.get(), 12);
    const auto closeOthers = qScopeGuard([&] {
        delete second.data();
        delete tree.data();
    });
    TIDEObject &lamp = e.object(0, 2);
    StderrCapture err;
    // In the second row the second editor holds refused 10 before lamp moves.
    if (refusedBefore) retype(second->idEdit, "10");
    retype(e.view->idEdit, "15");
    QTest::keyClick(e.view->idEdit, Qt::Key_Return);
    QCOMPARE(lamp.id, 15u);
    retype(tree->idEdit, "7");
    QCOMPARE(e.object(1, 0).id, 7u);
    if (refusedBefore)
        retype(second->lodEdit, "60");
    else
        retype(second->idEdit, "10");
    QCOMPARE(lamp.id, 15u);
    // The second editor's ID field shows text lamp does not hold, so it stays red.
    QVERIFY(showsRed(second->idEdit));
    QVERIFY(idsUnique(*e.data));
}

void TestIDEView::reasonFollowsOtherEditors_data()
{
    QTest::addColumn<bool>("tipShown");
    QTest::newRow("reason in the bar") << false;
    QTest::newRow("a status tip in the bar") << true;
}

// When another definition's ID changes, what an editor says of its fields follows at once.
void TestIDEView::reasonFollowsOtherEditors()
{
    // With a tip, the pointer rests on the distance field while tree changes, so the tip holds the
    // bar until the pointer leaves.
    QFETCH(bool, tipShown);
    Editor e(7);
    QPointer<IDEView> tree = openEditor(e.data.get(), 12);
    const auto closeTree = qScopeGuard([&] { delete tree.data(); });
    IDEView *lamp = e.view;
    StderrCapture err;
    lamp->raise();
    hover(lamp->typeLabel);
    retype(lamp->idEdit, "12");
    QCOMPARE(lamp->statusBar()->currentMessage(),
             QString("ID 12 is held by \"tree\" in DATA\\MAPS\\B.IDE."));
    if (tipShown) hover(lamp->lodEdit);

    // Tree lets 12 go: lamp's field is still not stored, for another reason.
    retype(tree->idEdit, "30");
    QCOMPARE(e.object(1, 0).id, 30u);
    QVERIFY(showsRed(lamp->idEdit));
    const QString given = "\"12\" is not stored: the definition keeps 7.";
    if (tipShown) {
        QCOMPARE(lamp->statusBar()->currentMessage(), QString("Object's Draw Distance"));
        hover(lamp->typeLabel);
    }
    QCOMPARE(lamp->statusBar()->currentMessage(), given);
}

// Each of two editors on one definition shows in red what the other has changed since.
void TestIDEView::twoEditorsOnOneDefinition()
{
    // Each editor stores its own fields when edited, so the definition follows the last editor
    // used, and the other one marks its differing fields red.
    Editor e(7);
    QPointer<IDEView> other = openEditor(e.data.get(), 7);
    const auto closeOther = qScopeGuard([&] { delete other.data(); });
    IDEView *first = e.view;
    StderrCapture err;
    retype(first->idEdit, "15");
    retype(first->modelEdit, "pole");
    QCOMPARE(e.object(0, 2).id, 15u);
    QCOMPARE(other->idEdit->text(), QString("7"));
    QVERIFY(showsRed(other->idEdit));
    QVERIFY(showsRed(other->modelEdit));
    QVERIFY(!showsRed(first->idEdit));
    // An edit in the other gives the definition what its fields show.
    QApplication::setActiveWindow(other);
    retype(other->lodEdit, "60");
    // The other editor still showed 7, so its edit of the distance also stores ID 7 again.
    QCOMPARE(e.object(0, 2).id, 7u);
    QVERIFY(!showsRed(other->idEdit));
    QVERIFY(showsRed(first->idEdit));
    QVERIFY(showsRed(first->modelEdit));
}

// One entry for each hour, from 00:00 to 23:00.
void TestIDEView::hours()
{
    Editor e(7);
    QComboBox *on = e.view->timeOnBox;
    QCOMPARE(on->count(), 24);
    QCOMPARE(on->itemText(23), QString("23:00"));
    StderrCapture err;
    on->setCurrentIndex(5);
    // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
    emit on->activated(5);
    QCOMPARE(int(e.object(0, 2).timeOn), 5);
    QVERIFY(e.view->typeLabel->text().contains("tobj"));
    // A start hour makes lamp a tobj definition, and the line gains both hours: "5, 0".
    QCOMPARE(e.view->lineEdit->text(), QString("7, lamp, street, 1, 50, 4, 5, 0"));
    on->setCurrentIndex(0);
    emit on->activated(0);
    // With both hours back at 0, lamp is an objs definition again.
    QVERIFY(e.view->typeLabel->text().contains("objs"));
}

void TestIDEView::undoSaveCancel_data()
{
    // The columns are the way of leaving, whether edits are made, whether they are kept, whether
    // the file is marked modified, and whether the window stays open.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("open");
    QTest::newRow("Undo") << "Undo" << true << false << false << true;
    QTest::newRow("Save") << "Save" << true << true << true << false;
    // Save marks the file even with nothing edited, while a close from the title bar without edits
    // does not.
    QTest::newRow("Save, no edits") << "Save" << false << false << true << false;
    QTest::newRow("Cancel") << "Cancel" << true << false << false << false;
    // The title bar keeps the edits, and their file must then be saved for them to last.
    QTest::newRow("title bar") << "close" << true << true << true << false;
    QTest::newRow("title bar, no edits") << "close" << false << false << false << false;
    QTest::newRow("Undo, then title bar") << "Undo+close" << true << false << false << false;
}

// Makes edits through setText and the end hour box, leaves in one of the ways, then checks the
// line, the loaded mark, the modified mark, the signals and the fields.
void TestIDEView::undoSaveCancel()
{
    QFETCH(QString, how);
    QFETCH(bool, edits);
    QFETCH(bool, kept);
    QFETCH(bool, modified);
    QFETCH(bool, open);
    Editor e(7);
    IDEView *v = e.view;
    TIDEObject &d = e.object(0, 2);
    d.loaded = true;
    QSignalSpy closed(v, &IDEView::closeMe);
    QSignalSpy cancelled(v, &IDEView::cancelled);
    StderrCapture err;
    if (edits) {
        v->idEdit->setText("70");
        v->modelEdit->setText("pole");
        v->lodEdit->setText("9");
        v->timeOffBox->setCurrentIndex(3);
        emit v->timeOffBox->activated(3);
    }
    if (how.startsWith("Undo")) QTest::mouseClick(v->undoButton, Qt::LeftButton);
    if (how.endsWith("close"))
        closeFromTitleBar(v);
    else if (how == "Save")
        QTest::mouseClick(v->saveButton, Qt::LeftButton);
    else if (how == "Cancel")
        QTest::mouseClick(v->cancelButton, Qt::LeftButton);
    // An end hour of 3 makes the kept line a tobj one, with the hours "0, 3" at its end.
    const QString expected = kept ? "70, pole, street, 1, 9, 4, 0, 3" : "7, lamp, street, 1, 50, 4";
    QCOMPARE(e.file(0).lineText(2), expected);
    // Any edit clears the loaded mark, even one that Undo or Cancel takes back afterwards.
    QCOMPARE(d.loaded, !edits);
    QCOMPARE(e.file(0).modified, modified);
    QCOMPARE(cancelled.count(), how == "Cancel" ? 1 : 0);
    QCOMPARE(closed.count(), open ? 0 : 1);
    if (open) {
        QCOMPARE(v->idEdit->text(), QString("7"));
        QCOMPARE(v->modelEdit->text(), QString("lamp"));
        QCOMPARE(v->timeOffBox->currentIndex(), 0);
        QCOMPARE(v->lineEdit->text(), expected);
    }
    flush();
    QCOMPARE(e.view.isNull(), !open);
}

void TestIDEView::escapeCloses_data()
{
    // The widget that has focus when Escape is pressed, named by object name; an empty name means
    // the window itself.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("edits");
    QTest::newRow("field, edited") << "modelEdit" << true;
    QTest::newRow("field, not edited") << "modelEdit" << false;
    QTest::newRow("hour box, edited") << "timeOnBox" << true;
    QTest::newRow("window, edited") << QString() << true;
}

void TestIDEView::escapeCloses()
{
    QFETCH(QString, target);
    QFETCH(bool, edits);
    Editor e(7);
    IDEView *v = e.view;
    QSignalSpy closed(v, &IDEView::closeMe);
    StderrCapture err;
    if (edits) v->modelEdit->setText("pole");
    // The cast gives both branches of the condition one type.
    QWidget *to = target.isEmpty() ? static_cast<QWidget *>(v) : v->findChild<QWidget *>(target);
    QVERIFY(to);
    to->setFocus();
    QTest::keyClick(to, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    flush();
    QVERIFY(e.view.isNull());
    // As the title bar closes it: the edits stay, and their file is marked to be saved.
    QCOMPARE(e.object(0, 2).model, QString(edits ? "pole" : "lamp"));
    // Escape closes as the title bar does: edits are kept and the file is marked, and with no
    // edits nothing is marked.
    QCOMPARE(e.file(0).modified, edits);
}

void TestIDEView::addToMap()
{
    Editor e(7);
    // The addItem signal carries the ID that the ID field holds when Add is clicked.
    QSignalSpy add(e.view.data(), &IDEView::addItem);
    {
        StderrCapture err;
        e.view->idEdit->setText("15");
    }
    QTest::mouseClick(e.view->addButton, Qt::LeftButton);
    QCOMPARE(add.count(), 1);
    QCOMPARE(add.at(0).at(0).toInt(), 15);
    // Adding to the map leaves the editor open.
    QVERIFY(e.view->isVisible());
}

void TestIDEView::followsItsRecord()
{
    // Lamp must be found by its record, not by its place: after the removal it is object 1 of file
    // 0, one place earlier than before.
    Editor e(7);
    // A definition before it goes: the line shown is still this definition's.
    e.file(0).removeObject(10);
    StderrCapture err;
    e.view->flagsEdit->setText("8");
    QCOMPARE(e.view->lineEdit->text(), QString("7, lamp, street, 1, 50, 8"));
    // The edit reaches lamp at its new place.
    QCOMPARE(e.object(0, 1).flags, 8);
}

TOLVANE_TEST_MAIN(TestIDEView)
#include "tst_ideview.moc"
