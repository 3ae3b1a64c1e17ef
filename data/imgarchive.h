#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdio>

struct TIMGEntry
{
    quint32 offset = 0; // first sector in the data file
    quint32 size = 0;   // length in sectors
    QString name;       // as stored, case kept
};

class CIMGArchive
{
public:
    static constexpr qint64 SectorSize = 2048;

    explicit CIMGArchive(const QString &basePath);

    bool readDirectory();
    FILE *find(const QString &name, int &offset, int &size);
    // The data file positioned at the entry's first byte; `entryBytes` receives the entry's
    // length so that readers can stay inside it.
    FILE *open(const QString &name, qint64 *entryBytes = nullptr);
    bool extract(const QString &name, const QString &destinationFolder);
    QStringList list() const;
    bool addFile(const QString &sourcePath, const QString &entryName);
    bool create(int version);
    bool rebuild();
    bool clear();
    static int fileSize(int fd);
    static int swap32(int *value);
    static unsigned swap32(unsigned *value);
    static short swap16(short *value);

    int version = 0;
    QVector<TIMGEntry> entries;
    QString basePath;

private:
    QString imgPath() const;
    QString dirPath() const;
    void appendEntry(const TIMGEntry &entry);
    bool rebuildVersion1();
    bool rebuildVersion2();

    // Lower-cased name -> first entry of that name in directory order.
    QHash<QString, int> m_index;
};

bool addArchive(QVector<CIMGArchive *> &archives, const QString &basePath);
FILE *openFromArchives(const QVector<CIMGArchive *> &archives, const QString &name,
                       qint64 *entryBytes = nullptr);
