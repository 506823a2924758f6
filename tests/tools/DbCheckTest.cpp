// lumaro-dbcheck run as the program it is, on files each case makes in a folder of its
// own. Whatever the answer, the files of the folder keep their bytes afterwards: the
// check only reads. Reading a file that keeps a write-ahead log may leave the log and its
// index beside it, with nothing logged.
#include "medialib/store/MediaStore.h"

#include "medialib/store/StoreTestHelpers.h"
#include "support/ProgramRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using store_test::TemporaryFolder;
using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Texts whose "localecmp" order (numbers by value and before words, words by the
// locale without regard to case) is not their byte order, so that the indexes over
// them check out only under the library's own comparison.
constexpr const wchar_t* kTexts[] = {L"10", L"9", L"007", L"Zebra", L"apple", L"Äpfel", L"ábaco", L"Boat"};
constexpr int kRounds = 60;

// A library whose locale-collated indexes span several pages: values and blacklisted
// paths. Returns its path.
std::string MakeLibrary(const TemporaryFolder& folder)
{
    std::unique_ptr<MediaStore> store;
    EXPECT_EQ(store_test::OpenStore(folder, &store), S_OK);
    if (store == nullptr)
        return {};
    EXPECT_EQ(store->BeginTransaction(), S_OK);
    for (int round = 0; round < kRounds; ++round) {
        for (const wchar_t* text : kTexts) {
            std::int64_t id = -1;
            EXPECT_EQ(store->GetOrCreateValue(true, 1000 + round, -1, text, &id), S_OK);
            EXPECT_EQ(store->AddToBlacklist(L"/media/" + std::to_wstring(round) + L"/" + text), S_OK);
        }
    }
    EXPECT_EQ(store->CommitTransaction(), S_OK);
    return folder.File("MediaLibrary.db");
}

// Overwrites the header of the value index's root page (its cell count and where its
// cells lie) with 0xFF bytes.
void DamageValueIndex(const std::string& path)
{
    std::int64_t pageSize = 0;
    std::int64_t root = 0;
    {
        store_test::LibraryDatabase database(path);
        pageSize = database.Integer("pragma page_size");
        root = database.Integer("select rootpage from sqlite_master where name = 'Value_PropId_AttribId_Value_idx'");
    }
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(root, 1);
    std::vector<unsigned char> bytes = store_test::ReadBytes(path);
    const auto header = static_cast<size_t>((root - 1) * pageSize);
    ASSERT_LT(header + 8, bytes.size());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(header) + 1,
              bytes.begin() + static_cast<std::ptrdiff_t>(header) + 8, 0xFF);
    store_test::WriteBytes(path, bytes);
}

// A copy of the library taken halfway through a write that has spilled out of the
// cache: what a writer killed at that moment leaves. In "wal" mode the spilled pages are
// in the log, without a commit; in "delete" mode they are in the file, and the journal
// keeps the old pages for the next writer to roll back. Returns the copy's path.
std::string CopyHalfwayThroughAWrite(const std::string& library, const std::string& journalMode)
{
    const std::string copy = std::filesystem::path(library).replace_filename("Interrupted.db");
    const std::string log = journalMode == "wal" ? "-wal" : "-journal";
    store_test::LibraryDatabase database(library);
    EXPECT_EQ(database.Text("pragma journal_mode = " + journalMode), journalMode);
    EXPECT_EQ(database.Exec("pragma cache_size = 1"), SQLITE_OK);
    EXPECT_EQ(database.Exec("begin"), SQLITE_OK);
    EXPECT_EQ(database.Exec("update Value set Value = Value || ' (changed)'"), SQLITE_OK);
    std::filesystem::copy_file(library, copy);
    std::filesystem::copy_file(library + log, copy + log);
    EXPECT_EQ(database.Exec("rollback"), SQLITE_OK);
    return copy;
}

// The folder's files and their bytes, without an empty write-ahead log or a log index
// that a read may have left.
std::map<std::string, std::vector<unsigned char>> FolderBytes(const TemporaryFolder& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const std::string& name : folder.List()) {
        const std::string path = folder.File(name);
        if (name.ends_with("-shm") || (name.ends_with("-wal") && std::filesystem::file_size(path) == 0))
            continue;
        files[name] = store_test::ReadBytes(path);
    }
    return files;
}

TEST(DbCheckTest, AnswersWithSqliteAndExitsWithTheVerdict)
{
    struct Case {
        const char* what;
        // Makes the files in the folder; returns the arguments.
        std::function<std::vector<std::string>(const TemporaryFolder&)> make;
        int exitStatus;
        testing::Matcher<std::string> output;
        testing::Matcher<std::string> errors;
    };
    const Case cases[] = {
        {"a library with texts in its collated indexes",
         [](const TemporaryFolder& folder) { return std::vector<std::string>{MakeLibrary(folder)}; }, 0,
         testing::Eq("ok\n"), IsEmpty()},
        {"a library with an index page overwritten",
         [](const TemporaryFolder& folder) {
             const std::string library = MakeLibrary(folder);
             DamageValueIndex(library);
             return std::vector<std::string>{library};
         },
         1, AllOf(Not(IsEmpty()), Not(HasSubstr("ok\n"))), IsEmpty()},
        {"several files, each answer after its name",
         [](const TemporaryFolder& folder) {
             const std::string library = MakeLibrary(folder);
             std::filesystem::copy_file(library, folder.File("Damaged.db"));
             DamageValueIndex(folder.File("Damaged.db"));
             return std::vector<std::string>{library, folder.File("Damaged.db")};
         },
         1, AllOf(HasSubstr("/MediaLibrary.db: ok\n"), HasSubstr("/Damaged.db: "), Not(HasSubstr("Damaged.db: ok"))),
         IsEmpty()},
        {"a write left halfway, whose journal stays for the next writer",
         [](const TemporaryFolder& folder) {
             return std::vector<std::string>{CopyHalfwayThroughAWrite(MakeLibrary(folder), "delete")};
         },
         2, IsEmpty(), HasSubstr("/Interrupted.db: cannot check: an interrupted write awaits its rollback")},
        {"a write left halfway in the write-ahead log, which the check passes over",
         [](const TemporaryFolder& folder) {
             return std::vector<std::string>{CopyHalfwayThroughAWrite(MakeLibrary(folder), "wal")};
         },
         0, testing::Eq("ok\n"), IsEmpty()},
        {"a missing file, which is not created",
         [](const TemporaryFolder& folder) { return std::vector<std::string>{folder.File("Missing.db")}; }, 2,
         IsEmpty(), AllOf(HasSubstr("/Missing.db: cannot open"), HasSubstr("No such file or directory"))},
        {"a file that is not a database",
         [](const TemporaryFolder& folder) {
             std::vector<unsigned char> noise(8192);
             for (size_t i = 0; i < noise.size(); ++i)
                 noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
             store_test::WriteBytes(folder.File("Noise.db"), noise);
             return std::vector<std::string>{folder.File("Noise.db")};
         },
         2, IsEmpty(), HasSubstr("/Noise.db: cannot check: file is not a database")},
        {"no file at all", [](const TemporaryFolder&) { return std::vector<std::string>{}; }, 2, IsEmpty(),
         testing::Eq("usage: lumaro-dbcheck FILE...\n")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const TemporaryFolder folder;
        const std::vector<std::string> arguments = test.make(folder);
        const auto before = FolderBytes(folder);

        const test_support::ProgramOutput run = test_support::RunProgram(LUMARO_DBCHECK_PROGRAM, arguments);
        EXPECT_EQ(run.exitStatus, test.exitStatus);
        EXPECT_THAT(run.output, test.output);
        EXPECT_THAT(run.errors, test.errors);
        EXPECT_EQ(FolderBytes(folder), before);
    }
}

}
