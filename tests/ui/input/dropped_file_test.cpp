// Which dropped files the view takes: by the suffix of the file name, regular files only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "common/non_regular_files.h"
#include "dropped_file.h"

namespace {

// One case: a name made inside a fresh temporary folder, whether it is made as a folder, and the
// kind that classifyDroppedFile must report for it.
struct DropCase {
    const char* name;
    bool folder;  // made as a folder instead of a file
    DroppedFileKind kind;
};

class DroppedFileTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedFileTest, ClassifiesBySuffixOfRegularFiles) {
    // Each case gets its own temporary folder, so "a.3dm.bak", made once as a file and once as a
    // folder, never collides with itself.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const DropCase c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    // mkpath makes the folder itself, and opening a QFile for writing makes an empty regular file,
    // so only the name and the type of the entry change between cases.
    if (c.folder) {
        ASSERT_TRUE(QDir().mkpath(path));
    } else {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(classifyDroppedFile(path), c.kind) << c.name;
}

// Only the last suffix counts, in any letter case: "a.3dm.bak" and "notes.csv.txt" are refused,
// while "TOWN.3DM" and "Table.Csv" are taken. A taken name made as a folder is None. Test names
// may hold only letters, digits and underscores, so the names with dots are replaced by the case
// index.
INSTANTIATE_TEST_SUITE_P(
    Names, DroppedFileTest,
    ::testing::Values(DropCase{"town.3dm", false, DroppedFileKind::Model},
                      DropCase{"saved.ntwk2", false, DroppedFileKind::Model},
                      DropCase{"20240101_10_00_00_closeness.ntwk", false, DroppedFileKind::Model},
                      DropCase{"attributes.csv", false, DroppedFileKind::ElementAttributes},
                      DropCase{"plan.dwg", false, DroppedFileKind::None},
                      DropCase{"PLAN.DWG", false, DroppedFileKind::None},
                      // Extensions in any letter case.
                      DropCase{"TOWN.3DM", false, DroppedFileKind::Model},
                      DropCase{"town.3Dm", false, DroppedFileKind::Model},
                      DropCase{"saved.Ntwk2", false, DroppedFileKind::Model},
                      DropCase{"AUTO.NTWK", false, DroppedFileKind::Model},
                      DropCase{"ATTRIBUTES.CSV", false, DroppedFileKind::ElementAttributes},
                      DropCase{"Table.Csv", false, DroppedFileKind::ElementAttributes},
                      DropCase{"FOLDER.3DM", true, DroppedFileKind::None},
                      DropCase{"a.3dm.bak", false, DroppedFileKind::None},
                      DropCase{"notes.csv.txt", false, DroppedFileKind::None},
                      DropCase{"a.3dm.bak", true, DroppedFileKind::None},
                      DropCase{"folder.3dm", true, DroppedFileKind::None},
                      DropCase{"tables.csv", true, DroppedFileKind::None},
                      DropCase{"straße.3dm", false, DroppedFileKind::Model}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return "case" + std::to_string(info.index); });

// The entry on disk is checked as well as the name, so an empty path and a well-named path that
// does not exist both give None.
TEST(DroppedFile, MissingFilesAndEmptyPathsAreNothing) {
    EXPECT_EQ(classifyDroppedFile(QString()), DroppedFileKind::None);
    EXPECT_EQ(classifyDroppedFile(QStringLiteral("/no/such/folder/town.3dm")), DroppedFileKind::None);
}

// The URLs are scanned in order. The first one that classifies as a taken kind is returned with
// its local path, and later taken files are ignored.
TEST(DroppedFile, TheFirstTakenUrlWinsWhateverItsKind) {
    QTemporaryDir dir;
    // Makes an empty regular file in the temporary folder and returns its file URL. The files stay
    // until dir goes out of scope.
    auto make = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(f.fileName());
    };
    const QUrl text = make("readme.txt");
    const QUrl csv = make("attributes.csv");
    const QUrl model = make("town.3dm");
    // A text file, a .csv file and a .3dm file, in that order: only the .csv file is taken.
    const DroppedFile first = firstDroppedFile({text, csv, model});
    EXPECT_EQ(first.kind, DroppedFileKind::ElementAttributes);
    EXPECT_EQ(first.path, csv.toLocalFile());
    // With the model first it wins over the .csv that follows, so order decides and not kind.
    EXPECT_EQ(firstDroppedFile({model, csv}).kind, DroppedFileKind::Model);
    // An upper-case extension is taken like a lower-case one.
    const QUrl upper = make("TOWN.3DM");
    EXPECT_EQ(firstDroppedFile({text, upper}).kind, DroppedFileKind::Model);
    // Remote URLs and lists without a taken file give nothing.
    EXPECT_EQ(firstDroppedFile({QUrl(QStringLiteral("https://example.org/town.3dm")), text}).kind,
              DroppedFileKind::None);
    EXPECT_EQ(firstDroppedFile({}).kind, DroppedFileKind::None);
}

// A drop that opens nothing names the first item and why.
TEST(DroppedFile, ADropThatOpensNothingSaysWhy) {
    QTemporaryDir dir;
    auto make = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(f.fileName());
    };
    // A folder named like a model, so that the message gives the folder reason.
    QDir(dir.path()).mkdir(QStringLiteral("plans.3dm"));
    // Each message is the first item's file name, or the whole URL when it is not local, then "
    // was not opened: " and a reason chosen by what the item is. With two items, the second is
    // counted as "1 other dropped item(s)".
    const struct {
        QList<QUrl> urls;
        QString text;
    } cases[] = {
        {{make("notes.txt")},
         "notes.txt was not opened: Orlaquin reads .3dm models, .ntwk2 network files and .csv "
         "element-attribute "
         "tables."},
        {{make("town.xyz")},
         "town.xyz was not opened: Orlaquin reads .3dm models, .ntwk2 network files and .csv "
         "element-attribute tables."},
        {{make("PLAN.DWG")},
         "PLAN.DWG was not opened: .dwg drawings cannot be read; save the model as a .3dm file."},
        {{QUrl::fromLocalFile(dir.filePath("gone.3dm"))}, "gone.3dm was not opened: there is no such file."},
        {{QUrl::fromLocalFile(dir.filePath("plans.3dm"))}, "plans.3dm was not opened: it is a folder."},
        {{QUrl("https://example.org/town.3dm")},
         "https://example.org/town.3dm was not opened: it is not a local file."},
        {{make("a.txt"), make("b.doc")},
         "a.txt was not opened: Orlaquin reads .3dm models, .ntwk2 network files and .csv element-attribute "
         "tables. None of the 1 other dropped item(s) can be read either."},
    };
    for (const auto& c : cases) EXPECT_EQ(droppedFilesProblem(c.urls), c.text);
    // An empty drop gives an empty message rather than a reason.
    EXPECT_TRUE(droppedFilesProblem({}).isEmpty());
}

// A FIFO, a link to a device and a folder are refused as what they are, whatever their name says: a
// FIFO named x.ntwk2 is no network file, and no extension is blamed.
TEST(DroppedFile, WhatIsNoRegularFileIsRefusedAsWhatItIs) {
    QTemporaryDir dir;
    // Names with a taken suffix in either case, plus one without, must all give the same refusal,
    // so the reason comes from the entry's type and never from its extension.
    for (const char* name : {"x.ntwk2", "town.3dm", "shops.csv", "TOWN.3DM", "notes.txt"}) {
        // Each entry carries its path, a label (what) used in failure output and the reason text
        // (why) that the message must end with.
        for (const NonRegularFile& f : makeNonRegularFiles(dir, QString::fromLatin1(name))) {
            // Opening a FIFO for reading waits for a writer. The last check expects the unblocker
            // never to have been released by the three calls.
            FifoUnblocker unblock(f.path);
            EXPECT_EQ(classifyDroppedFile(f.path), DroppedFileKind::None) << name << ", " << f.what;
            EXPECT_EQ(firstDroppedFile({QUrl::fromLocalFile(f.path)}).kind, DroppedFileKind::None);
            EXPECT_EQ(droppedFilesProblem({QUrl::fromLocalFile(f.path)}),
                      QString::fromLatin1(name) + " was not opened: " + f.why + ".")
                << f.what;
            EXPECT_FALSE(unblock.released()) << f.what;
        }
    }
}

}  // namespace
