/*
 * Exercises the texture dictionary dialog on one seven-texture dictionary, "list.txd", which
 * initTestCase writes with TxdWriter into a temporary game folder shared by every test. Most tests
 * go through open(), which shows a dialog without its modal loop and waits for the GL preview to
 * report ready, then read the tree rows, the HTML in infoLabel and the preview's texture id and
 * size. The list puts two textures named "dup" at rows 1 and 3, an unrecognised compression code
 * at row 2 and DXT1, DXT3 and DXT5 at rows 4 to 6, so clicks can check how names and compression
 * are resolved.
 */
#include "glview.h"
#include "testmain.h"
#include "textureview.h"
#include "txdcache.h"
#include "viewerfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using TxdWriter::Rgba;

namespace {

// Takes the texture by value and returns it with only its compression byte changed; the row 2 test
// expects code 7 to leave the Compression cell empty.
TxdWriter::Texture withCompression(TxdWriter::Texture t, quint8 code)
{
    t.compression = code;
    return t;
}

// 256 x 128, the first 64 rows red and the rest blue.
TxdWriter::Texture stripes()
{
    TxdWriter::Texture t = TxdWriter::rgba32("stripes", 256, 128, 1, {0, 0, 255, 255});
    t.mask = "stripes_m";
    // Filled blue by rgba32; the loop then rewrites bytes 0 and 2 of the first 256 * 64 pixels,
    // rows 0 to 63, which the picture test reads back as red above the centre.
    QByteArray &pixels = t.levels[0];
    for (int i = 0; i < 256 * 64; ++i) {
        pixels[i * 4] = 0;
        pixels[i * 4 + 2] = char(255);
    }
    return t;
}

} // namespace

// The texture dictionary viewer against a dictionary from our own writer.
class TestTextureView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsModallyWithFirstTextureShown();
    void pictureIsCentredUprightAndScaled();
    void clickedRows_data();
    void clickedRows();
    void keyboardChangesNothing();
    void missingDictionary();
    void destructionFreesTextures();

private:
    // A dialog shown without its modal loop, filled once its preview has a context.
    std::unique_ptr<TextureView> open(const QString &txd);
    static void click(TextureView &dialog, int row);
    std::unique_ptr<ViewerGame> m_game;
};

void TestTextureView::initTestCase()
{
    // The order fixes the tree: row i is entry i, and the ids column reads "0" to "6".
    const QList<TxdWriter::Texture> textures = {
        stripes(),
        withCompression(TxdWriter::rgba32("dup", 8, 8, 1, {0, 255, 0, 255}), 8),
        withCompression(TxdWriter::rgba32("odd", 4, 4, 1, {9, 9, 9, 255}), 7),
        TxdWriter::rgba32("dup", 16, 4, 3, {255, 255, 0, 255}),
        TxdWriter::dxt1("d1", 8, 8, {255, 255, 255, 255}, false),
        TxdWriter::dxt3("d3", 8, 8, {255, 255, 255, 255}),
        TxdWriter::dxt5("d5", 8, 8, {255, 255, 255, 255}),
    };
    m_game = std::make_unique<ViewerGame>(
        QList<ImgWriter::Entry>{{"list.txd", TxdWriter::dictionary(textures), -1, -1}});
    QVERIFY(m_game->loaded);
}

std::unique_ptr<TextureView> TestTextureView::open(const QString &txd)
{
    auto dialog = std::make_unique<TextureView>(nullptr, m_game->data.get(), txd);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
    // Polls up to 100 times at 20 ms, about two seconds, and gives up without failing, so a
    // preview that never gets ready shows up later as failed comparisons.
    for (int i = 0; i < 100 && !dialog->texView->isReady(); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    return dialog;
}

void TestTextureView::click(TextureView &dialog, int row)
{
    QTreeWidgetItem *item = dialog.tree->topLevelItem(row);
    // Clicks the centre of the row's rectangle in viewport coordinates; row must be below
    // topLevelItemCount.
    QTest::mouseClick(dialog.tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      dialog.tree->visualItemRect(item).center());
}

void TestTextureView::runsModallyWithFirstTextureShown()
{
    TextureView dialog(nullptr, m_game->data.get(), "list.txd");
    QStringList ids, names;
    QString info;
    DialogDriver driver;
    // Runs once the modal loop is up, records every row and the info text while the dialog is
    // live, then presses the button labelled OK to end exec.
    driver.then([&](QWidget *w) {
        QCOMPARE(w, &dialog);
        for (int i = 0; i < dialog.tree->topLevelItemCount(); ++i) {
            ids << dialog.tree->topLevelItem(i)->text(0);
            names << dialog.tree->topLevelItem(i)->text(1);
        }
        info = dialog.infoLabel->text();
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == "OK") b->click();
    });
    // The test expects Rejected from exec even though the callback pressed OK.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(driver.finished());
    QCOMPARE(ids, (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
    QCOMPARE(names, (QStringList{"stripes", "dup", "odd", "dup", "d1", "d3", "d5"}));
    // The first row is shown on opening: stripes with its mask name, 256 x 128 at 32 bpp, one mip
    // level and no compression.
    QCOMPARE(info,
             QString("<table width=100% border=1 cellspacing=0 cellpadding=1><tr><td colspan=2>"
                     "<font color='dark blue'>Texture Name: </font></td><td colspan=2> <font "
                     "color='red'>stripes</font></td></tr><tr><td colspan=2><font color='dark "
                     "blue'>Alpha Name: </font></td><td colspan=2><font color='red'>stripes_m"
                     "</font></td></tr><tr><td><font color='dark blue'>Size:</font></td><td>"
                     "<font color='black'>256 x 128</font></td><td><font color='dark blue'>"
                     "Depth:</font></td><td><font color='black'>32 bpp</font></td></tr><tr><td>"
                     "<font color='dark blue'>AlphaFlags:</font></td><td><font color='black'>1"
                     "</font></td><td><font color='dark blue'>MipMaps:</font></td><td><font "
                     "color='black'>1</font></td></tr><tr><td colspan=2><font color='dark "
                     "blue'>Compression:</font></td><td colspan=2>None</td></tr></table>"));
}

void TestTextureView::pictureIsCentredUprightAndScaled()
{
    auto dialog = open("list.txd");
    QVERIFY(dialog);
    dialog->texView->resize(270, 330);
    QTest::qWait(50);
    const QImage frame = dialog->texView->grabFramebuffer();
    // The viewport stays 290 x 340 from the lower-left corner, whatever the widget's size;
    // 25.6 x 12.8 units at distance 40 are 224 x 131 pixels of it.
    const int cx = 145, cy = frame.height() - 170;
    // Red 30 pixels above the centre and blue 30 below show the first 64 rows drawn on top.
    QCOMPARE(frame.pixelColor(cx, cy - 30), QColor(255, 0, 0));
    QCOMPARE(frame.pixelColor(cx, cy + 30), QColor(0, 0, 255));
    QVERIFY(!isBlack(frame.pixelColor(cx - 108, cy)));
    QVERIFY(!isBlack(frame.pixelColor(cx + 108, cy)));
    QVERIFY(isBlack(frame.pixelColor(cx - 118, cy)));
    QVERIFY(isBlack(frame.pixelColor(cx + 118, cy)));
    QVERIFY(!isBlack(frame.pixelColor(cx, cy - 62)));
    QVERIFY(isBlack(frame.pixelColor(cx, cy - 70)));
}

void TestTextureView::clickedRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("shown"); // the texture whose properties appear
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("compression");
    // Rows 1 and 3 are both "dup"; either click shows texture 3, the 16 x 4 one listed later.
    QTest::newRow("first of two of a name shows the later") << 1 << 3 << "16 x 4"
                                                            << "None";
    QTest::newRow("second of two of a name") << 3 << 3 << "16 x 4"
                                             << "None";
    QTest::newRow("unknown code leaves the cell empty") << 2 << 2 << "4 x 4"
                                                        << "";
    QTest::newRow("DXT1") << 4 << 4 << "8 x 8"
                          << "DXT1";
    QTest::newRow("DXT3") << 5 << 5 << "8 x 8"
                          << "DXT3";
    QTest::newRow("DXT5") << 6 << 6 << "8 x 8"
                          << "DXT5";
}

void TestTextureView::clickedRows()
{
    QFETCH(int, row);
    QFETCH(int, shown);
    QFETCH(QString, size);
    QFETCH(QString, compression);
    auto dialog = open("list.txd");
    QVERIFY(dialog);
    click(*dialog, row);
    const CTXDCache &cache = *dialog->cache;
    // The preview must carry the cache's id and size for the texture expected, which is not always
    // the row clicked.
    QCOMPARE(dialog->texView->texture, cache.textureIds[shown]);
    QCOMPARE(dialog->texView->width, float(cache.widths[shown]));
    QCOMPARE(dialog->texView->height, float(cache.heights[shown]));
    const QString info = dialog->infoLabel->text();
    QVERIFY(info.contains("<font color='black'>" + size + "</font>"));
    // The mip count is the last cell of its table row, hence the closing tags matched after it.
    QVERIFY(info.contains("<font color='black'>" + QString::number(cache.mipCounts[shown]) +
                          "</font></td></tr>"));
    QVERIFY(info.endsWith("<td colspan=2>" + compression + "</td></tr></table>"));
}

void TestTextureView::keyboardChangesNothing()
{
    auto dialog = open("list.txd");
    QVERIFY(dialog);
    const QString info = dialog->infoLabel->text();
    const GLuint texture = dialog->texView->texture;
    dialog->tree->setFocus();
    // Down moves the current item to row 1, yet info and texture stay on row 0: only a mouse click
    // changes what is shown.
    QTest::keyClick(dialog->tree, Qt::Key_Down);
    QCOMPARE(dialog->tree->currentItem(), dialog->tree->topLevelItem(1));
    QCOMPARE(dialog->infoLabel->text(), info);
    QCOMPARE(dialog->texView->texture, texture);
}

void TestTextureView::missingDictionary()
{
    // A name absent from the archive still yields a dialog, with an empty tree, empty label,
    // texture 0 and an all-black frame.
    auto dialog = open("nothere.txd");
    QVERIFY(dialog);
    QCOMPARE(dialog->tree->topLevelItemCount(), 0);
    QVERIFY(!dialog->tree->currentItem());
    QVERIFY(dialog->infoLabel->text().isEmpty());
    QCOMPARE(dialog->texView->texture, GLuint(0));
    QCOMPARE(litPixels(dialog->texView->grabFramebuffer()), 0);
}

void TestTextureView::destructionFreesTextures()
{
    QVector<GLuint> ids;
    {
        auto dialog = open("list.txd");
        QVERIFY(dialog);
        // Copied inside the scope; the dialog and its cache are destroyed at the closing brace.
        ids = dialog->cache->textureIds;
    }
    QCOMPARE(ids.size(), 7);
    // glIsTexture needs a current GL context, so a separate view is shown and made current before
    // the ids are checked.
    CGLView other(nullptr, m_game->data.get());
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.makeCurrent();
    for (GLuint id : ids)
        QVERIFY(!glIsTexture(id));
}

TOLVANE_TEST_MAIN(TestTextureView)
#include "tst_textureview.moc"
