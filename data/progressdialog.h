/*
 * A progress dialog that opens above whichever editor is up.
 */
#pragma once

#include <QProgressDialog>

class ProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget *parent = nullptr);
    ~ProgressDialog() override;
};
