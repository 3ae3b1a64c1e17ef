#include "demowindow.h"
#include "dffview.h"
#include "gamedata.h"
#include "glview.h"
#include "idefile.h"
#include "idetree.h"
#include "ideview.h"
#include "iplfile.h"
#include "ipltree.h"
#include "iplviewer.h"
#include "testmain.h"
#include "testsupport.h"
#include "textureview.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// The room a label's text takes at the label's font, measured apart from the label's own size
// hint: the ideal width of its rich text, or the bounding box of its plain lines.
QSize textSize(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize size;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        doc.setTextWidth(doc.idealWidth());
        size = doc.size().toSize();
    } else {
        size = label->fontMetrics().size(0, label->text());
    }
    const int m = label->margin();
    return size + QSize(2 * m, 2 * m);
}

// The first widget shown above `w` (a later sibling) that overlaps it, by class name. The
// visible region leaves out only what covers a widget opaquely; a row squeezed below what its
// widgets take lays the next one over a label that keeps its least size.
const char *coveredBy(const QWidget *w)
{
    const QObjectList &siblings = w->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
        auto *other = qobject_cast<QWidget *>(siblings.at(i));
        if (other && other->isVisible() && !other->isWindow() &&
            other->geometry().intersects(w->geometry()))
            return other->metaObject()->className();
    }
    return nullptr;
}

// `w` has the room `has` for what it shows, which needs `need`, and no parent or later sibling
// cuts or covers any part of it.
void checkShown(QWidget *w, const QString &text, QSize has, const char *forWhat, QSize need)
{
    const QString what = QStringLiteral("%1 \"%2\": %3 x %4 %5 %6 x %7")
                             .arg(w->objectName(), text)
                             .arg(has.width())
                             .arg(has.height())
                             .arg(QLatin1String(forWhat))
                             .arg(need.width())
                             .arg(need.height());
    QVERIFY2(has.width() >= need.width() && has.height() >= need.height(), qPrintable(what));
    QVERIFY2(w->visibleRegion().contains(w->rect()), qPrintable(what + " is cut"));
    QVERIFY2(!coveredBy(w), qPrintable(what + " is covered by " + coveredBy(w)));
}

// Every label the user can see shows all of its text: its contents are as large as the text,
// and no parent or later sibling cuts or covers any part of the label.
void checkLabels(QWidget *window)
{
    int seen = 0;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        ++seen;
        const QSize need = textSize(label);
        const QSize has = label->contentsRect().size();
        checkShown(label, label->text(), has, "for a text of", need);
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY(seen > 0);
}

// Every button the user can see shows its whole icon and text: the room the style leaves for
// them inside the button's frame holds the icon, the gap the style puts after it and the text,
// measured apart from the button's own size hint. A button squeezed below that draws its icon
// over its left border.
void checkButtons(QWidget *window)
{
    int seen = 0;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(window)) continue;
        ++seen;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QSize text = button->text().isEmpty()
                               ? QSize()
                               : button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        QSize need = text;
        if (!button->icon().isNull()) {
            const QSize icon = button->iconSize();
            // The style's gap between the icon and the text.
            need = QSize(icon.width() + (text.isEmpty() ? 0 : 4 + text.width()),
                         qMax(icon.height(), text.height()));
        }
        checkShown(button, button->text(), room.size(), "inside for", need);
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY(seen > 0);
}

// The program's font made larger for one case, as a desktop with large fonts has it.
class FontScale
{
public:
    explicit FontScale(qreal scale) : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSizeF(m_before.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    ~FontScale() { QApplication::setFont(m_before); }
    FontScale(const FontScale &) = delete;
    FontScale &operator=(const FontScale &) = delete;

private:
    QFont m_before;
};

bool showAndSettle(QWidget *w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return false;
    QTest::qWait(50);
    return true;
}

} // namespace

// The labels and buttons of the panels and of the editor and viewer windows at the program's
// font (the windows that grow for their rows also at a large one), at a scale of 1 and, in
// CTest's second run, 2.
class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void definitionEditor_data();
    void definitionEditor();
    void placementEditor_data();
    void placementEditor();
    void modelProperties_data();
    void modelProperties();
    void textureViewer();
    void panels();

private:
    TempGame m_game;
    std::unique_ptr<CGameData> m_data;
};

void TestLabels::initTestCase()
{
    QVERIFY(writeDemoGame(m_game.path()));
    m_data = std::make_unique<CGameData>(m_game.path(), 3);
    StderrCapture err;
    QVERIFY(m_data->load());
}

void TestLabels::definitionEditor_data()
{
    QTest::addColumn<int>("timeOn");
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("objs") << 0 << 1.0;
    QTest::newRow("tobj") << 5 << 1.0;
    QTest::newRow("objs, large font") << 0 << 2.0;
}

void TestLabels::definitionEditor()
{
    QFETCH(int, timeOn);
    QFETCH(qreal, fontScale);
    const FontScale font(fontScale);
    TIDEObject &def = m_data->ides[0]->objects[0];
    const quint8 before = def.timeOn;
    def.timeOn = quint8(timeOn);
    StderrCapture err;
    auto *editor = new IDEView(nullptr, m_data.get(), int(def.id));
    QVERIFY(showAndSettle(editor));
    checkLabels(editor);
    checkButtons(editor);
    // The window keeps the size it was given where the text fits in it.
    QVERIFY(editor->width() >= 640 && editor->height() >= 480);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    def.timeOn = before;
    err.text();
}

void TestLabels::placementEditor_data()
{
    QTest::addColumn<int>("binary");
    QTest::newRow("text file") << 0;
    QTest::newRow("binary stream") << 1;
}

void TestLabels::placementEditor()
{
    QFETCH(int, binary);
    CIPLFile *file = m_data->ipls[0].get();
    TIPLInstance &inst = file->instances[0];
    const TIPLInstance before = inst;
    inst.binary = qint16(binary);
    {
        CIPLViewer viewer(nullptr, m_data.get(), file, &inst);
        QVERIFY(showAndSettle(&viewer));
        checkLabels(&viewer);
        checkButtons(&viewer);
    }
    inst = before;
}

void TestLabels::modelProperties_data()
{
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("program's font") << 1.0;
    // A desktop with large fonts, where 640 x 480 holds the window's rows no longer.
    QTest::newRow("large font") << 2.0;
}

void TestLabels::modelProperties()
{
    QFETCH(qreal, fontScale);
    const FontScale font(fontScale);
    StderrCapture err;
    auto *view = new CDFFView(nullptr, m_data.get(), "demo_box.dff", "demo_tex.txd");
    QVERIFY(showAndSettle(view));
    for (int i = 0; i < 100 && !view->preview->isReady(); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    checkLabels(view);
    checkButtons(view);
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    err.text();
}

void TestLabels::textureViewer()
{
    StderrCapture err;
    TextureView view(nullptr, m_data.get(), "demo_tex.txd");
    QVERIFY(showAndSettle(&view));
    for (int i = 0; i < 100 && !view.texView->isReady(); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    // The properties of each texture in turn, the longest name among them.
    for (int row = 0; row < view.tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = view.tree->topLevelItem(row);
        view.tree->setCurrentItem(item);
        view.itemClicked();
        QVERIFY(!view.infoLabel->text().isEmpty());
        checkLabels(&view);
        checkButtons(&view);
    }
    QVERIFY(view.tree->topLevelItemCount() > 0);
    err.text();
}

// The buttons of both panels, each on its tab of the main window.
void TestLabels::panels()
{
    TempGame game;
    CGameData *data = nullptr;
    MainWindow *opened = openDemoWindow(game, data);
    // The window goes before the registry it shows.
    std::unique_ptr<CGameData> owned(data);
    std::unique_ptr<MainWindow> window(opened);
    QVERIFY(window);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    // As a window manager shows the maximised window: the panels get what the map leaves.
    window->resize(QGuiApplication::primaryScreen()->availableGeometry().size());
    auto *tabs = qobject_cast<QTabWidget *>(window->ideTree->parentWidget()->parentWidget());
    QVERIFY(tabs);
    for (QWidget *panel :
         {static_cast<QWidget *>(window->ideTree), static_cast<QWidget *>(window->iplTree)}) {
        tabs->setCurrentWidget(panel);
        QTest::qWait(50);
        checkButtons(panel);
    }
}

TOLVANE_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
