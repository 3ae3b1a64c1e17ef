/*
 * Declares a dialog that keeps a game number and a folder path, together with the line edit,
 * browse and next buttons, labels and check box that set them, and an init signal.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Intro : public QDialog
{
    Q_OBJECT
public:
    explicit Intro(QWidget *parent = nullptr);
    ~Intro() override;

    int game = 0;
    QString folder;
    QPushButton *nextButton = nullptr;
    QPushButton *browseButton = nullptr;
    QLineEdit *folderEdit = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *welcomeLabel = nullptr;
    QCheckBox *warningBox = nullptr;

signals:
    void init();

public slots:
    void textChanged(const QString &text);
    void browseFolder();
    void nextClick();

private:
    void restoreSettings();
};
