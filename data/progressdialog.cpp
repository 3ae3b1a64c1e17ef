#include "progressdialog.h"

#include "panelkit.h"

// Opened above an editor that is up, where the user is looking.
ProgressDialog::ProgressDialog(QWidget *parent)
    : QProgressDialog(PanelKit::dialogParent(parent), Qt::WindowFlags())
{
    PanelKit::keepAbove(this);
    setWindowTitle(QStringLiteral("Tolvane - Please Wait"));
}

ProgressDialog::~ProgressDialog() = default;
