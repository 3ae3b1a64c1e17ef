#pragma once

#include "datalist.h"
#include "gamedata.h"
#include "idefile.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <utility>

// Text added to files of the game folder before it loads: a file's relative path and the text
// written after what it holds.
using GameFileTexts = QList<std::pair<QString, QByteArray>>;

// A Vice City folder with two IDE files: A with standard, LOD and time-controlled
// definitions, B with one standard definition.
struct DefinitionGame
{
    explicit DefinitionGame(int game = 2, const GameFileTexts &more = {})
    {
        files.write("data/maps/a.ide", "# comment\n"
                                       "objs\n"
                                       "10, road, roads, 1, 100, 0\n"
                                       "3, LODroad, roads, 1, 300, 0\n"
                                       "7, lamp, street, 1, 50, 4\n"
                                       "end\n"
                                       "tobj\n"
                                       "20, neon, signs, 1, 100, 0, 20, 6\n"
                                       "21, clock, signs, 1, 100, 0, 0, 5\n"
                                       "end\n");
        files.write("data/maps/b.ide", "objs\n12, tree, veg, 1, 80, 0\nend\n");
        files.write(DataList::relativePath(game), "IDE DATA\\MAPS\\A.IDE\nIDE DATA\\MAPS\\B.IDE\n");
        for (const auto &[name, text] : more)
            files.write(name, files.read(name) + text);
        data = std::make_unique<CGameData>(files.path(), game);
        StderrCapture err;
        if (!data->load()) qFatal("fixture did not load");
    }
    CIDEFile &file(int i) { return *data->ides[size_t(i)]; }
    TIDEObject &object(int file, int i) { return this->file(file).objects[i]; }

    TempGame files;
    std::unique_ptr<CGameData> data;
};

inline void clickRow(QAbstractItemView *view, int row, Qt::KeyboardModifiers mods = {})
{
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
}

inline void clickFile(QTreeWidget *list, int row)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Watches a list model's resets: the rows a view was told of must not change before the model
// announces the reset that changes them. Qt's own tester checks the rest.
struct ResetWatch
{
    explicit ResetWatch(QAbstractItemModel *model)
        : model(model), tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest),
          announced(model->rowCount())
    {
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model, [this] {
            if (this->model->rowCount() != announced) ++changedEarly;
        });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] {
            announced = this->model->rowCount();
            ++resets;
        });
    }
    QAbstractItemModel *model;
    QAbstractItemModelTester tester;
    int announced;
    int changedEarly = 0;
    int resets = 0;
};
