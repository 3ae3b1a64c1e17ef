#pragma once

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

// What the two file panels share: their button rows, the rules for the user's answers and
// presses, and the dialog that names a new file.
namespace PanelKit {

// A row of buttons kept at their natural size, under the rows before it.
inline QHBoxLayout *buttonRow(QVBoxLayout *layout)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    layout->addWidget(w, 0);
    return row;
}

inline QPushButton *button(QHBoxLayout *row, const char *icon, const char *text,
                           const char *name = nullptr)
{
    auto *b = new QPushButton(QIcon(QString::fromLatin1(icon)), QString::fromLatin1(text));
    if (name) b->setObjectName(QLatin1String(name));
    b->setMaximumSize(b->sizeHint());
    row->addWidget(b);
    return b;
}

// Asks Yes/No; true only on Yes. Escape and the box's close button answer No, so closing a
// question never writes or deletes anything.
inline bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

// A press with Ctrl or Shift extends a list's selection by the view's own rule.
inline bool extendingSelection()
{
    return QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
}

// Asks for the name of a new game file in the maps folder, with `extension` (".ipl") as the
// filter and `added` (".IPL") put on a name that lacks it in any case. Returns the path relative
// to the game folder with "/", or an empty text when the user cancelled or the name is refused:
// outside the game folder, or another file that the dialog did not ask about replacing (the
// user is told why).
QString newGameFile(QWidget *parent, const QString &folder, const QString &extension,
                    const QString &added);

} // namespace PanelKit
