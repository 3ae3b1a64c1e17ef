#pragma once

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

// The panels' shared rules for the user's answers and presses.
namespace Questions {

// Asks Yes/No. A deletion goes ahead only on Yes; a save unless the answer is No (closing the
// box included).
inline bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                bool deletion)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.exec();
    const auto answer = box.standardButton(box.clickedButton());
    return deletion ? answer == QMessageBox::Yes : answer != QMessageBox::No;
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

} // namespace Questions
