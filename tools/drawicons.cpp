// Draws the program's own pictures into images/. Run once by hand when they change:
//   build/tools/drawicons images
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

// The 533 x 403 opening picture: a sky gradient, a sun disc and a row of boxes with lit windows
// along the bottom edge.
static QImage intro()
{
    QImage img(533, 403, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient from y 0 to y 403, pale at the top through orange to dark at the bottom.
    QLinearGradient sky(0, 0, 0, 403);
    sky.setColorAt(0, QColor(250, 214, 160));
    sky.setColorAt(0.55, QColor(236, 140, 96));
    sky.setColorAt(1, QColor(60, 46, 92));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(255, 236, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(90, 190), 52, 52);
    // A skyline of boxes, the kind of map the editor shows.
    const int heights[] = {90, 140, 70, 180, 120, 60, 200, 110, 150, 80, 130, 95, 170, 65};
    int x = 0;
    // Stops once x reaches the image width, so the last box may run past the right edge and be
    // clipped.
    for (int i = 0; x < 533; ++i) {
        // Widths cycle through 30 to 54: i = 0 gives 30, i = 1 gives 30 + 17 = 47, i = 2 gives 30
        // + 34 % 25 = 39.
        const int w = 30 + (i * 17) % 25;
        // Heights repeat every 14 boxes, one per entry of heights.
        const int h = heights[i % 14];
        // Small modular offsets on each channel give every box a slightly different dark tone.
        p.setBrush(QColor(40 + (i * 13) % 30, 34 + (i * 7) % 20, 70 + (i * 11) % 30));
        p.drawRect(x, 403 - h, w, h);
        // Windows are half-transparent, alpha 160, so the box colour shows through them.
        p.setBrush(QColor(255, 220, 120, 160));
        // Window rows start 8 pixels under the roof and repeat every 14 down to y 395; columns
        // repeat every 9 pixels with a 5-pixel margin on the left and at least 6 on the right. A
        // 30-wide box gets windows at x + 5, x + 14 and x + 23.
        for (int wy = 403 - h + 8; wy < 395; wy += 14)
            for (int wx = x + 5; wx < x + w - 6; wx += 9)
                p.drawRect(wx, wy, 4, 6);
        // Boxes sit 2 pixels apart.
        x += w + 2;
    }
    return img;
}

// 24 x 24 on transparency: true gives a green arrow pointing right, false a red disc with a white
// cross; main saves them as next.png and cancel.png.
static QImage icon(bool next)
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (next) {
        QPainterPath arrow;
        // Shaft from x 5 to 12 between y 8 and 16, head widening to y 3 and 21, tip at (21, 12).
        arrow.moveTo(5, 8);
        arrow.lineTo(12, 8);
        arrow.lineTo(12, 3);
        arrow.lineTo(21, 12);
        arrow.lineTo(12, 21);
        arrow.lineTo(12, 16);
        arrow.lineTo(5, 16);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(20, 70, 20), 1.2));
        p.setBrush(QColor(60, 170, 60));
        p.drawPath(arrow);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(2, 2, 20, 20);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 16, 16);
        p.drawLine(16, 8, 8, 16);
    }
    return img;
}

// The placement editor's Undo and Apply buttons.
static QImage undoIcon()
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A curved arrow turning back to the left.
    QPainterPath arc;
    arc.moveTo(7, 10);
    // Two cubic curves run from (7, 10) over the top and round to (12, 20), a hook opening to the
    // left.
    arc.cubicTo(10, 5, 20, 5, 20, 13);
    arc.cubicTo(20, 18, 16, 20, 12, 20);
    p.setPen(QPen(QColor(30, 70, 150), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPainterPath head;
    // A filled triangle at the left end of the arc forms the arrowhead.
    head.moveTo(2, 12);
    head.lineTo(5, 3);
    head.lineTo(12, 10);
    head.closeSubpath();
    p.setPen(QPen(QColor(20, 50, 110), 1));
    p.setBrush(QColor(50, 110, 210));
    p.drawPath(head);
    return img;
}

static QImage okIcon()
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(2, 2, 20, 20);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Three points make the tick: from (7, 12.5) down to (10.5, 16), then up to (17, 8).
    const QPointF tick[] = {QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8)};
    p.drawPolyline(tick, 3);
    return img;
}

// Tool bar and menu icons, 20 x 20.
static QImage toolIcon(const QString &kind)
{
    // A kind matched by no branch below returns the image still fully transparent.
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    // Head, body, arms from the shoulder point (10, 9) and legs from the hip point (10, 13).
    if (kind == "claude") { // a walking figure: the player view
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(230, 180, 140));
        p.drawEllipse(QPointF(10, 4), 2.6, 2.6);
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
        p.drawLine(QPointF(10, 9), QPointF(5, 11));
        p.drawLine(QPointF(10, 9), QPointF(15, 11));
        p.drawLine(QPointF(10, 13), QPointF(6, 18));
        p.drawLine(QPointF(10, 13), QPointF(14, 18));
    } else if (kind == "home") {
        QPainterPath house;
        house.moveTo(10, 2);
        house.lineTo(18, 9);
        house.lineTo(16, 9);
        house.lineTo(16, 18);
        house.lineTo(4, 18);
        house.lineTo(4, 9);
        house.lineTo(2, 9);
        house.closeSubpath();
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(240, 200, 110));
        p.drawPath(house);
        p.setBrush(QColor(150, 80, 40));
        p.drawRect(QRectF(8.5, 12, 3, 6));
    } else if (kind == "zoomin" || kind == "zoomout") {
        p.setPen(QPen(ink, 2));
        p.setBrush(QColor(210, 230, 250));
        p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
        p.setPen(QPen(ink, 1.6));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        if (kind == "zoomin") p.drawLine(QPointF(8, 5), QPointF(8, 11));
    } else if (kind == "filesave") { // a floppy disk
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(70, 100, 170));
        p.drawRoundedRect(QRectF(2, 2, 16, 16), 2, 2);
        // White label at the top and grey shutter at the bottom of the disk.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 3, 10, 6));
        p.setBrush(QColor(190, 190, 200));
        p.drawRect(QRectF(6, 12, 8, 6));
    } else if (kind == "radar") { // the top-down view
        p.setPen(QPen(QColor(30, 120, 50), 1.4));
        p.setBrush(QColor(20, 50, 30));
        // Two rings, a sweep line from the centre to the top right and a yellow blip.
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        p.drawEllipse(QPointF(10, 10), 4.5, 4.5);
        p.setPen(QPen(QColor(120, 255, 140), 1.6));
        p.drawLine(QPointF(10, 10), QPointF(16, 4));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 90));
        p.drawEllipse(QPointF(13, 13), 1.5, 1.5);
    }
    return img;
}

// The placements panel's buttons and menus, and the file list's folders, 20 x 20.
static QImage panelIcon(const QString &kind)
{
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    // Draws an 11 x 14 page with its top-right corner cut 3 pixels in, plus the two crease lines
    // of the fold; sheet(3, 3) covers x 3 to 14 and y 3 to 17.
    auto sheet = [&](double x, double y) {
        QPainterPath page;
        page.moveTo(x, y);
        page.lineTo(x + 8, y);
        page.lineTo(x + 11, y + 3);
        page.lineTo(x + 11, y + 14);
        page.lineTo(x, y + 14);
        page.closeSubpath();
        p.setPen(QPen(ink, 1.1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.drawLine(QPointF(x + 8, y), QPointF(x + 8, y + 3));
        p.drawLine(QPointF(x + 8, y + 3), QPointF(x + 11, y + 3));
    };
    if (kind == "new") { // a blank page with a spark
        sheet(3, 3);
        p.setPen(QPen(QColor(230, 160, 20), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 1.5), QPointF(15, 7.5));
        p.drawLine(QPointF(12, 4.5), QPointF(18, 4.5));
    } else if (kind == "copy") { // two pages, one over the other
        sheet(2, 2);
        // Drawn second, this page lies over the first.
        sheet(7, 5);
    } else if (kind == "paste") { // a page on a clipboard
        p.setPen(QPen(QColor(110, 70, 30), 1.1));
        p.setBrush(QColor(190, 140, 80));
        p.drawRoundedRect(QRectF(3, 3, 12, 15), 1.5, 1.5);
        p.setBrush(QColor(160, 160, 170));
        p.drawRect(QRectF(6, 1.5, 6, 3));
        // The page is drawn after the board and clip, so it covers them.
        sheet(8, 5);
    } else if (kind == "edit") { // a pencil
        QPainterPath pencil;
        pencil.moveTo(3, 17);
        pencil.lineTo(4.5, 12.5);
        pencil.lineTo(14, 3);
        pencil.lineTo(17, 6);
        pencil.lineTo(7.5, 15.5);
        pencil.closeSubpath();
        p.setPen(QPen(ink, 1.1));
        p.setBrush(QColor(245, 190, 60));
        p.drawPath(pencil);
        p.setBrush(QColor(230, 120, 130));
        QPainterPath rubber;
        // The eraser cap shares the pencil's top edge from (14, 3) to (17, 6).
        rubber.moveTo(14, 3);
        rubber.lineTo(17, 6);
        rubber.lineTo(18.5, 4.5);
        rubber.lineTo(15.5, 1.5);
        rubber.closeSubpath();
        p.drawPath(rubber);
    } else if (kind == "delete") { // a red cross
        // A dark 5-pixel cross under a bright 3-pixel one gives the cross an outline.
        p.setPen(QPen(QColor(120, 20, 20), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        p.setPen(QPen(QColor(220, 50, 50), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
    } else if (kind == "folder" || kind == "folderred") {
        const bool red = kind == "folderred";
        const QColor fill = red ? QColor(220, 60, 50) : QColor(240, 200, 90);
        const QColor edge = red ? QColor(120, 20, 20) : QColor(150, 110, 30);
        p.setPen(QPen(edge, 1));
        // The back with its tab uses the fill darkened by factor 115, so the front panel stands
        // out against it.
        p.setBrush(fill.darker(115));
        QPainterPath back;
        back.moveTo(2, 5);
        back.lineTo(7, 5);
        back.lineTo(9, 7);
        back.lineTo(18, 7);
        back.lineTo(18, 16);
        back.lineTo(2, 16);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(fill);
        // The front panel slants from the bottom left up to y 9 and covers most of the back.
        QPainterPath front;
        front.moveTo(2, 16);
        front.lineTo(4, 9);
        front.lineTo(19.5, 9);
        front.lineTo(18, 16);
        front.closeSubpath();
        p.drawPath(front);
    }
    return img;
}

// The definition editor's viewer buttons, 25 x 25.
static QImage definitionIcon(const QString &kind)
{
    QImage img(25, 25, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    if (kind == "txd") { // a checkered texture sheet
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 19, 19));
        p.setPen(Qt::NoPen);
        // A 4 x 4 board of 4.5-pixel squares spanning 4 to 22 inside the frame, the colour
        // flipping wherever x + y changes parity.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                p.setBrush((x + y) % 2 ? QColor(90, 160, 220) : QColor(240, 170, 60));
                p.drawRect(QRectF(4 + x * 4.5, 4 + y * 4.5, 4.5, 4.5));
            }
    } else if (kind == "dff") { // a shaded cube
        // Three faces of an isometric cube sharing the vertex (12.5, 12): lighter top, mid left
        // and darkest right.
        QPainterPath top, left, right;
        top.moveTo(12.5, 2);
        top.lineTo(22, 7);
        top.lineTo(12.5, 12);
        top.lineTo(3, 7);
        top.closeSubpath();
        left.moveTo(3, 7);
        left.lineTo(12.5, 12);
        left.lineTo(12.5, 23);
        left.lineTo(3, 18);
        left.closeSubpath();
        right.moveTo(22, 7);
        right.lineTo(22, 18);
        right.lineTo(12.5, 23);
        right.lineTo(12.5, 12);
        right.closeSubpath();
        p.setPen(QPen(ink, 1.1));
        p.setBrush(QColor(170, 200, 240));
        p.drawPath(top);
        p.setBrush(QColor(90, 130, 200));
        p.drawPath(left);
        p.setBrush(QColor(60, 90, 160));
        p.drawPath(right);
    }
    return img;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, or the current directory.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Within each && chain a failed save skips the saves after it; the groups are separate
    // variables, so every group is still attempted.
    bool ok = intro().save(dir + "/intro.png") && icon(true).save(dir + "/next.png") &&
              icon(false).save(dir + "/cancel.png");
    const bool placementIcons =
        undoIcon().save(dir + "/undo.png") && okIcon().save(dir + "/ok.png");
    bool tools = true;
    // Each kind both selects the drawing and names the file, giving claude.png, home.png and so
    // on.
    for (const char *kind : {"claude", "home", "zoomin", "zoomout", "filesave", "radar"})
        tools = tools && toolIcon(kind).save(dir + "/" + kind + ".png");
    bool panel = true;
    for (const char *kind : {"new", "copy", "paste", "edit", "delete", "folder", "folderred"})
        panel = panel && panelIcon(kind).save(dir + "/" + kind + ".png");
    const bool definition = definitionIcon("txd").save(dir + "/txd.png") &&
                            definitionIcon("dff").save(dir + "/dff.png");
    // Any failed group gives one message and exit status 1.
    ok = ok && placementIcons && tools && panel && definition;
    if (!ok) std::fputs("could not write the pictures\n", stderr);
    return ok ? 0 : 1;
}
