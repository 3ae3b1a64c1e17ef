#include "panelkit.h"

#include "gamefiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QWindow>

namespace PanelKit {

namespace {

// The view's own handling of its viewport's events, which it keeps to itself.
struct ViewportHandler : QAbstractItemView
{
    static bool handle(QAbstractItemView *view, QEvent *event)
    {
        return (view->*&ViewportHandler::viewportEvent)(event);
    }
};

bool staysOnTop(const QWidget *w)
{
    return w && w->isWindow() && w->isVisible() && !w->isMinimized() &&
           w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

QWidget *dialogParent(QWidget *caller)
{
    QWidget *own = caller ? caller->window() : nullptr;
    if (staysOnTop(own)) return own;
    // The one the user works in, when it is one of them; without a window manager none is.
    if (QWidget *active = QApplication::activeWindow(); staysOnTop(active)) return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (staysOnTop(w)) return w;
    return caller;
}

QPushButton *button(QHBoxLayout *row, const char *icon, const char *text, const char *name)
{
    auto *b = new QPushButton(QIcon(QString::fromLatin1(icon)), QString::fromLatin1(text));
    if (name) b->setObjectName(QLatin1String(name));
    b->setMaximumSize(b->sizeHint());
    // The style makes every text button at least 80 pixels wide, and a panel narrower than
    // its row then squeezes all of them alike, a long one below what it shows, so that its
    // icon runs over its left border. Its icon and text, in the style's frame, are the least
    // it may get instead: the row takes the room from the buttons that have some to spare.
    QSize content = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    const QSize iconSize = b->iconSize();
    // The style's gap between the icon and the text, as its size hint counts it.
    content =
        QSize(iconSize.width() + 4 + content.width(), qMax(iconSize.height(), content.height()));
    QStyleOptionButton frame;
    frame.initFrom(b);
    frame.icon = b->icon();
    frame.iconSize = iconSize;
    // Without the text in the option the style adds its frame and margins but not its floor.
    const QSize least = b->style()->sizeFromContents(QStyle::CT_PushButton, &frame, content, b);
    b->setMinimumWidth(qMin(least.width(), b->maximumWidth()));
    row->addWidget(b);
    return b;
}

QString CPanelTabBar::shownText(int index) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    return option.text;
}

CPanelTabs::CPanelTabs(QWidget *parent) : QTabWidget(parent)
{
    // Set up as the tab widget sets up its own, before the settings below that it hands on.
    auto *bar = new CPanelTabBar(this);
    bar->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    bar->setDrawBase(false);
    setTabBar(bar);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
}

void CPanelTabs::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    setTabToolTip(index, tabText(index));
}

Qt::WindowFlags aboveFlags(const QWidget *parent)
{
    if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return Qt::WindowStaysOnTopHint;
    return {};
}

CRowFollower::CRowFollower(QAbstractItemView *view, std::function<void()> chosen)
    : QObject(view), m_view(view), m_chosen(std::move(chosen))
{
    // Current and selection change one after the other for one press or key: the row is
    // announced once, when it has changed.
    QItemSelectionModel *selection = view->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, &CRowFollower::changed);
    connect(selection, &QItemSelectionModel::selectionChanged, this, &CRowFollower::changed);
    // A press, and a key with Shift, make a row current before they select it: the row is
    // looked at once they have selected what they select, not in between.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::pressed, this, &CRowFollower::pressDone);
    // A click on the row already chosen chooses it again, as it always did.
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!m_quiet && index.isValid() && index == m_atPress && index == chosenIndex()) m_chosen();
    });
    m_announced = chosenIndex();
}

QModelIndex CRowFollower::chosenIndex(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    return current.isValid() && view->selectionModel()->isSelected(current) ? current
                                                                            : QModelIndex();
}

QModelIndex CRowFollower::chosenIndex() const
{
    return chosenIndex(m_view);
}

int CRowFollower::row(const QAbstractItemView *view)
{
    return chosenIndex(view).row();
}

int CRowFollower::row() const
{
    return row(m_view);
}

void CRowFollower::refill(const std::function<void()> &refill)
{
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    refill();
    m_quiet = wasQuiet;
    m_announced = chosenIndex();
}

bool CRowFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        if (m_handing) return false;
        // A key with Shift moves the cursor first and selects after. Taken or not, the key goes
        // on to the parents as it would (the application does that when the view ignores it).
        return handOn([&] { static_cast<QObject *>(m_view)->event(event); });
    }
    if (watched == m_view) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Before the view handles the press: what was chosen when the button went down.
        m_atPress = chosenIndex();
        m_pressing = true;
        break;
    case QEvent::MouseMove:
        // A drag selects up to the row under the mouse before it makes that row current, and
        // the row current till then is unselected in between.
        if (m_handing || !static_cast<QMouseEvent *>(event)->buttons()) break;
        // The press has done its selecting by now, even one beside the rows that sent no
        // pressed(): from there too the drag chooses the rows it highlights as it goes.
        m_pressing = false;
        return handOn([&] { ViewportHandler::handle(m_view, event); });
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
        // A press beside the rows selects without a pressed() signal, and a menu opened by a
        // press takes its release.
        pressDone();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool CRowFollower::handOn(const std::function<void()> &handle)
{
    m_handing = true;
    handle();
    m_handing = false;
    changed();
    return true;
}

void CRowFollower::pressDone()
{
    if (!m_pressing) return;
    m_pressing = false;
    changed();
}

void CRowFollower::changed()
{
    if (m_quiet || m_pressing || m_handing) return;
    // By index, not row number: a sort moves the chosen row without choosing another.
    const QModelIndex now = chosenIndex();
    if (now == m_announced) return;
    m_announced = now;
    // A drag that comes back to the row chosen at its press has chosen it again already.
    m_atPress = QModelIndex();
    m_chosen();
}

void keepAbove(QWidget *dialog)
{
    const Qt::WindowFlags above = aboveFlags(dialog->parentWidget());
    // Set again, a flag would set the parent again too.
    if (above && !dialog->windowFlags().testFlags(above))
        dialog->setWindowFlags(dialog->windowFlags() | above);
}

QMessageBox::StandardButton message(QWidget *caller, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, dialogParent(caller));
    // The buttons and the default one as the static functions choose them.
    for (uint b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (!(buttons & b)) continue;
        const auto standard = QMessageBox::StandardButton(b);
        QPushButton *button = box.addButton(standard);
        if (box.defaultButton()) continue;
        if (defaultButton == QMessageBox::NoButton
                ? box.buttonRole(button) == QMessageBox::AcceptRole
                : standard == defaultButton)
            box.setDefaultButton(button);
    }
    keepAbove(&box);
    box.exec();
    return box.standardButton(box.clickedButton());
}

bool ask(QWidget *caller, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, dialogParent(caller));
    box.setEscapeButton(QMessageBox::No);
    keepAbove(&box);
    box.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

QString newGameFile(QWidget *parent, const QString &folder, const QString &extension,
                    const QString &added)
{
    const QString start = GameFiles::resolve(folder, QStringLiteral("DATA/MAPS")) + "/";
    QString chosen;
    {
        QFileDialog dialog(dialogParent(parent),
                           QStringLiteral("Please choose a name and location"), start, extension);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        keepAbove(&dialog);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles().value(0);
    }
    if (chosen.size() <= 1) return QString();
    const QString title = QStringLiteral("New File");
    QString path = QDir::cleanPath(chosen);
    // "x.IPL" is a complete name too; only a name without the extension gets one.
    if (!path.endsWith(extension, Qt::CaseInsensitive)) path += added;
    if (!GameFiles::isInside(folder, path)) {
        message(parent, QMessageBox::Warning, title,
                QStringLiteral("The new file must lie inside the game folder:\n") + path);
        return QString();
    }
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString relative = QDir(root).relativeFilePath(path);
    // The dialog asks before replacing only the file of exactly the name it gave; the added
    // extension or a name matched without regard to case would replace another one unasked.
    const QString target = GameFiles::resolve(path);
    if (QFileInfo::exists(target) && target != QDir::cleanPath(chosen)) {
        message(parent, QMessageBox::Warning, title, relative + QStringLiteral(" already exists."));
        return QString();
    }
    return relative;
}

} // namespace PanelKit
