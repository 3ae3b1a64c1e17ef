/*
 * A start dialog asks for a game folder, drawn over a background picture. The constructor restores
 * the last folder and warning choice from a settings file. Setting that text runs textChanged,
 * which looks for each known game's data list in the folder and enables Next on a match. nextClick
 * writes the settings back, stores the folder and emits init; game holds the number of the last
 * matching kind.
 */
#include "intro.h"

#include "gamefiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <cstdio>

// A relative path, so the settings file is read and written in the working directory.
static const char *kSettings = "settings.cfg";

static const char *kInvalid = "<font color='red'>Invalid GTA Installation!</font>";

namespace {
// One kind of installation: a data list path relative to the chosen folder, the status shown when
// that list is found, and the number stored into game.
struct Kind
{
    const char *file;
    const char *status;
    int game;
};
// textChanged checks every entry and the last match wins. A folder holding both /data/gta.dat and
// /data/gta3.dat ends with the second entry's status and game.
const Kind kKinds[] = {
    {"/data/gta.dat", "<font color='dark blue'>San Andreas Found!</font>", 3},
    {"/data/gta3.dat", "<font color='dark blue'>GTA III Found!</font>", 1},
    {"/data/gta_vc.dat", "<font color='dark blue'>Vice City Found!</font>", 2},
};
} // namespace

// Lets the widget blend with the picture behind it: a label draws no background of its own
// unless told to, and its dark text would stand on the dark buildings.
static void whiteBackground(QWidget *w)
{
    QPalette palette = w->palette();
    palette.setBrush(w->backgroundRole(), QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// The width a label needs for the longest of its rich texts.
static int widthFor(const QLabel *label, const QStringList &texts)
{
    int width = 0;
    for (const QString &text : texts) {
        // Tags are stripped so only the visible text is measured. For example, "<font ...>GTA III
        // Found!</font>" is measured as "GTA III Found!".
        const QString plain = QTextDocumentFragment::fromHtml(text).toPlainText();
        width = qMax(width, label->fontMetrics().horizontalAdvance(plain));
    }
    // The frame, the margin and a little room for the rich-text layout.
    return width + 2 * (label->frameWidth() + label->margin()) + 6;
}

Intro::Intro(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    // The dialog is fixed to the size of the background picture.
    setFixedSize(533, 403);

    auto *picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/images/intro.png")));
    picture->setGeometry(0, 0, 533, 403);

    welcomeLabel = new QLabel(this);
    welcomeLabel->setTextFormat(Qt::RichText);
    welcomeLabel->setText(QStringLiteral(
        "<p><font size=11 color='dark blue'>Welcome to Tolvane!</font><br /><br />Please choose "
        "the GTA installation you wish to modify</p>"));
    welcomeLabel->setGeometry(178, 20, 400, 100);
    whiteBackground(welcomeLabel);

    folderEdit = new QLineEdit(this);
    folderEdit->setGeometry(178, 120, 280, 20);

    browseButton = new QPushButton(QStringLiteral("Browse"), this);
    browseButton->setGeometry(460, 120, 60, 25);
    whiteBackground(browseButton);

    nextButton =
        new QPushButton(QIcon(QStringLiteral(":/images/next.png")), QStringLiteral("Next"), this);
    nextButton->setGeometry(439, 372, 90, 25);
    // Next stays disabled until textChanged finds a known data list.
    nextButton->setEnabled(false);

    auto *cancelButton = new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")),
                                         QStringLiteral("Cancel"), this);
    cancelButton->setGeometry(339, 372, 90, 25);

    auto *versionLabel = new QLabel(QStringLiteral("Ver 0.1a"), this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setGeometry(168, 334, 150, 20);
    whiteBackground(versionLabel);

    statusLabel = new QLabel(this);
    // At least as wide as the longest status; it keeps its right edge and grows to the left.
    QStringList statuses{QString::fromLatin1(kInvalid)};
    for (const Kind &kind : kKinds)
        statuses << QString::fromLatin1(kind.status);
    const int statusWidth = qMax(110, widthFor(statusLabel, statuses));
    // The right edge stays at 413 + 110 = 523. A measured width of 150 gives x = 373.
    statusLabel->setGeometry(413 + 110 - statusWidth, 334, statusWidth, 20);
    whiteBackground(statusLabel);

    warningBox = new QCheckBox(QStringLiteral("Do not show this message again!"), this);
    warningBox->setGeometry(140, 290, 300, 30);
    // The box is hidden, but its checked state is still restored and saved.
    warningBox->hide();
    whiteBackground(warningBox);

    // Connected before restoreSettings runs, so a restored folder is checked at once and can
    // enable Next.
    connect(folderEdit, &QLineEdit::textChanged, this, &Intro::textChanged);
    connect(browseButton, &QPushButton::clicked, this, &Intro::browseFolder);
    connect(nextButton, &QPushButton::clicked, this, &Intro::nextClick);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    restoreSettings();
}

Intro::~Intro()
{
    std::fputs("Deleting Dialog\n", stderr);
}

void Intro::restoreSettings()
{
    QFile file(QString::fromLatin1(kSettings));
    // Without a settings file the folder field stays empty and Next stays disabled.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const QString dirTag = QStringLiteral("<dir>");
    const int dir = text.indexOf(dirTag);
    // Without a <dir> tag the function returns before the warning is read, so the box keeps its
    // default.
    if (dir < 0) return;
    QString rest = text.mid(dir + dirTag.size());
    const int dirEnd = rest.indexOf(QStringLiteral("</dir>"));
    // The folder is the text between the first <dir> and the next </dir>. When there is no closing
    // tag, everything after <dir> is used.
    if (dirEnd >= 0) rest.truncate(dirEnd);
    folderEdit->setText(rest);

    const QString warnTag = QStringLiteral("<warning>");
    const int warn = text.indexOf(warnTag);
    QString word = warn < 0 ? text : text.mid(warn + warnTag.size());
    const int warnEnd = word.indexOf(QStringLiteral("</warning>"));
    if (warnEnd >= 0) word.truncate(warnEnd);
    // The file stores "false" when the box is checked, the inverse of its label, matching what
    // nextClick writes.
    warningBox->setChecked(word.trimmed() == QLatin1String("false"));
}

void Intro::textChanged(const QString &text)
{
    statusLabel->clear();
    // Text of two or more characters first shows the invalid status, which a match below
    // overwrites; a single character leaves the label empty.
    if (text.size() > 1) statusLabel->setText(QString::fromLatin1(kInvalid));
    nextButton->setEnabled(false);
    // For a missing or empty folder, Next stays disabled and game keeps its previous value.
    if (!QDir(text).exists() || text.isEmpty()) return;

    for (const Kind &kind : kKinds) {
        // The games come from case-insensitive disks: "DATA/GTA3.DAT" names the same list.
        if (QFileInfo(GameFiles::resolve(text + QLatin1String(kind.file))).isFile()) {
            statusLabel->setText(QString::fromLatin1(kind.status));
            nextButton->setEnabled(true);
            game = kind.game;
        }
    }
}

void Intro::browseFolder()
{
    // A cancelled dialog returns an empty string, which clears the field and disables Next through
    // textChanged.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Please choose your GTA installation"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    folderEdit->setText(chosen);
}

void Intro::nextClick()
{
    // Replaced whole or not at all, so a failed write keeps the folder remembered before.
    QSaveFile file(QString::fromLatin1(kSettings));
    // If the file cannot be opened, the settings are not written, but the folder is still taken
    // and init still emitted.
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        out << "<dir>" << folderEdit->text() << "</dir>\n"
            << "<warning>" << (warningBox->isChecked() ? "false" : "true") << "</warning>";
        out.flush();
        file.commit();
    }
    folder = folderEdit->text();
    emit init();
}
