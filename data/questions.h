#pragma once

#include <QGuiApplication>
#include <QMessageBox>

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

} // namespace Questions
