#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

class CDFFModel;
class CGLView;
class CGameData;
class CIDEFile;
class CTXDCache;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TIDEObject;

// The "Item Definition" window: one definition edited live beside a preview of its model.
// Every change is written into the definition at once; "Save" marks its file modified, and
// so does any other close (the title bar, Escape) once the definition differs from its file.
class IDEView : public QMainWindow
{
    Q_OBJECT
public:
    IDEView(QWidget *parent, CGameData *data, int id);
    ~IDEView() override;

    // Marks the file when the definition holds what the file does not (yet): a save must
    // write it, also while the window stays open.
    void markUnsaved();
    // The fields whose text the definition does not hold (refused, or given up since), each
    // with what the definition keeps: `ID Number "12": the definition keeps 7`.
    QStringList refusedFields() const;
    // Red marks and the reason in the status bar, again: another definition's ID may have
    // changed. For every open editor.
    void refreshRefused();
    static void refreshEditors();
    // True when no field holds text that is not stored, or the user closes all the same. Asks
    // without closing, so that the main window can ask every editor before it closes any.
    bool closeAsked();
    // Closes the window without asking: the user answered already.
    void closeUnasked();
    // Whether the definition is new to its file or its line differs from the one the file
    // was read with or last written with.
    bool unsaved() const;

    CGameData *data = nullptr;
    QLineEdit *lineEdit = nullptr;
    QLineEdit *idEdit = nullptr;
    QLineEdit *modelEdit = nullptr;
    QLineEdit *txdEdit = nullptr;
    QLineEdit *countEdit = nullptr;
    QLineEdit *lodEdit = nullptr;
    QLineEdit *flagsEdit = nullptr;
    QComboBox *timeOnBox = nullptr;
    QComboBox *timeOffBox = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *undoButton = nullptr;
    QPushButton *addButton = nullptr;
    QLabel *typeLabel = nullptr;
    CGLView *preview = nullptr;
    int index = -1;
    // Records never move (see TRecordList); the panel clears this and closes the window
    // before it removes the record or deletes the file, so the pointer never dangles.
    TIDEObject *definition = nullptr;
    CTXDCache *previewCache = nullptr;
    CDFFModel *previewModel = nullptr;
    CIDEFile *file = nullptr;
    QCheckBox *rotateBox = nullptr;
    quint8 undoCount = 0;
    int undoFlags = 0;
    int undoId = 0;
    quint8 undoTimeOn = 0;
    quint8 undoTimeOff = 0;
    QString undoModel;
    QString undoTxd;
    qint16 undoDrawDistance = 0;
    bool undoLoaded = false;

signals:
    void closeMe();
    void cancelled();
    void addItem(int id);

public slots:
    void DisplayObject();
    void viewTXD();
    void viewDFF();
    void toggleRotate();
    void updateText();
    void undoClick();
    void saveClick();
    void cancelClick();
    void addMapClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window as it closes a dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void stopRotation();
    void freePreview();
    // The definition's position now: others in its file may have come or gone since it opened.
    int currentIndex() const;
    // Whether the game gives `id` to another model; `why` then names it.
    bool heldElsewhere(quint32 id, QString &why) const;
    // Whether the definition holds what a guarded field shows; what it holds instead.
    bool isStored(const QLineEdit *edit) const;
    QString keptText(const QLineEdit *edit) const;
    QString refusedReason(const QLineEdit *edit) const;
    // A field that is not stored looks so, and the status bar says why until it is.
    void showRefused();
    void explain(QLineEdit *edit);
    void explainRefused();
    // Undo's work; an ID held elsewhere by now stays out, and m_idNotBack says so.
    void takeBack();
    // A guarded field's typing, from its first change to the edit it finishes; all of them
    // when none is named.
    void beginTyping(QLineEdit *edit);
    void endTyping(QLineEdit *edit = nullptr);
    void showReason(const QString &text);
    void showValues();
    bool m_displayWanted = false;
    // The field whose reason the status bar shows, if any.
    QLineEdit *m_explained = nullptr;
    bool m_explaining = false;
    // Save and Cancel asked already (or need not): the close that follows asks nothing.
    bool m_closeAsked = false;
    // Why Undo kept the ID; said again after a status tip, until the next edit.
    QString m_idNotBack;
    // The reason last shown in the status bar.
    QString m_reasonShown;
    // The names the definition held when the user began typing into their fields: while a
    // field holds text the file cannot carry, the definition holds this, not a prefix typed on
    // the way. The ID from before the typing is kept in the definition (`typingFrom`).
    bool m_idTyping = false, m_modelTyping = false, m_txdTyping = false;
    QString m_modelAtStart, m_txdAtStart;
};
