#include "progressdialog.h"

ProgressDialog::ProgressDialog(QWidget *parent) : QProgressDialog(parent, Qt::WindowFlags())
{
    setWindowTitle(QStringLiteral("Tolvane - Please Wait"));
}

ProgressDialog::~ProgressDialog() = default;
