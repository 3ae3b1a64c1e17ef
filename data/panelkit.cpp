#include "panelkit.h"

#include "gamefiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace PanelKit {

QString newGameFile(QWidget *parent, const QString &folder, const QString &extension,
                    const QString &added)
{
    const QString start = GameFiles::resolve(folder, QStringLiteral("DATA/MAPS")) + "/";
    const QString chosen =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Please choose a name and location"),
                                     start, extension, nullptr, QFileDialog::DontUseNativeDialog);
    if (chosen.size() <= 1) return QString();
    const QString title = QStringLiteral("New File");
    QString path = QDir::cleanPath(chosen);
    // "x.IPL" is a complete name too; only a name without the extension gets one.
    if (!path.endsWith(extension, Qt::CaseInsensitive)) path += added;
    if (!GameFiles::isInside(folder, path)) {
        QMessageBox::warning(parent, title,
                             QStringLiteral("The new file must lie inside the game folder:\n") +
                                 path);
        return QString();
    }
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString relative = QDir(root).relativeFilePath(path);
    // The dialog asks before replacing only the file of exactly the name it gave; the added
    // extension or a name matched without regard to case would replace another one unasked.
    const QString target = GameFiles::resolve(path);
    if (QFileInfo::exists(target) && target != QDir::cleanPath(chosen)) {
        QMessageBox::warning(parent, title, relative + QStringLiteral(" already exists."));
        return QString();
    }
    return relative;
}

} // namespace PanelKit
