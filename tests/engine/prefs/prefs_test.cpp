/*
 * Checks a typed key-value store that lives in memory or in an SQLite file: what survives a save,
 * a restart, a refused write and a damaged file. The Prefs calls are static and their state ends
 * with the current Runtime, so a Runtime has to exist before they are used. PrefsTest gives each
 * test its own folder, and its Reopen swaps in a new Runtime, so that later reads show what had
 * reached the file. Damage is done with raw bytes or with SQL on a separate connection, and the
 * store then opens the result. Log captures surround the calls whose warnings matter.
 */
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Binary mode and stream buffer iterators keep each byte, zeros and line ends included. A file
// that cannot be opened gives an empty string, so check that it exists before comparing contents.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The explicit length keeps zero bytes that a C string would end at.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on the file through a connection of its own, as another program would.
void RawExec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before SQLite's buffer is freed, and the connection is closed before
    // the last assertion, because a failed ASSERT returns from the function at once.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

class PrefsTest : public ::testing::Test {
protected:
    // The process id and test name keep test processes that run side by side out of each other's
    // folders. Leftovers under the same name are removed first.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests contain slashes, which would turn into subfolders:
        // "Cases/PrefsBrokenFileTest" becomes "Cases_PrefsBrokenFileTest".
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("orvistar-prefs-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A folder that does not exist yet: OpenFile has to make it.
        file_ = dir_ / "data" / "prefs.db";
        StartRuntime();
    }

    void TearDown() override {
        // The runtime ends first, so the store is no longer using files in the folder when it is
        // deleted.
        runtime_.reset();
        fs::remove_all(dir_);
    }

    // The new Runtime is constructed before the assignment destroys an old one. Callers that
    // restart therefore reset runtime_ first, so that two never exist together. The store is in
    // memory until OpenFile is called.
    void StartRuntime() { runtime_ = std::make_unique<Runtime>(RuntimeOptions{.dataDir = dir_ / "runtime"}); }

    // Ends the runtime the way a process end would (nothing saved) and opens
    // the same file in a fresh one.
    void Reopen() {
        runtime_.reset();
        StartRuntime();
        Prefs::OpenFile(file_);
    }

    fs::path dir_;
    fs::path file_;
    std::unique_ptr<Runtime> runtime_;
};

TEST_F(PrefsTest, MemoryStoreIsTheDefaultAndDiesWithTheRuntime) {
    Prefs::SetInt("n", 3);
    EXPECT_EQ(Prefs::GetInt("n"), 3);
    EXPECT_TRUE(Prefs::Save());
    // Save reports success on the memory store but leaves nothing on disk.
    EXPECT_TRUE(fs::is_empty(dir_ / "runtime"));

    runtime_.reset();
    StartRuntime();
    EXPECT_FALSE(Prefs::HasKey("n"));
    EXPECT_EQ(Prefs::GetInt("n", 9), 9);
}

TEST_F(PrefsTest, SavedValuesSurviveReopenWithTheirTypes) {
    // The length is given because the literal holds a zero byte. The key "a" is stored separately
    // below, so a key cut short at that byte would collide with it.
    const std::string nulKey("a\0b", 3);
    const std::string longText(100000, 'x');
    {
        LogCapture log;
        Prefs::OpenFile(file_);
        EXPECT_FALSE(log.Contains(LogLevel::Warning, "prefs:"));  // a first start is not a fault
    }
    Prefs::SetInt("zero", 0);
    Prefs::SetInt("max", INT_MAX);
    Prefs::SetInt("min", INT_MIN);
    Prefs::SetFloat("pi", 3.14159f);
    Prefs::SetFloat("tiny", FLT_MIN);
    Prefs::SetFloat("big", -FLT_MAX);
    Prefs::SetFloat("inf", std::numeric_limits<float>::infinity());
    // SQLite turns a bound NaN into NULL, so this value needs its stored type to be recognised
    // again after a reopen.
    Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    Prefs::SetString("empty", "");
    Prefs::SetString("long", longText);
    Prefs::SetString("nul", std::string("x\0y", 3));
    // Keys come from outside input: quotes, SQL text, unicode, an embedded NUL.
    Prefs::SetString("it's \"quoted\"", "'; DROP TABLE prefs; --");
    Prefs::SetString("'); DELETE FROM prefs; --", "v");
    Prefs::SetString("ключ 🎲", "значение ✓");
    Prefs::SetInt("", 11);
    Prefs::SetInt(nulKey, 1);
    Prefs::SetInt("a", 2);
    ASSERT_TRUE(Prefs::Save());

    Reopen();
    // The default differs from the stored zero, so a lost key would be noticed.
    EXPECT_EQ(Prefs::GetInt("zero", -1), 0);
    EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
    EXPECT_EQ(Prefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(Prefs::GetFloat("pi"), 3.14159f);
    EXPECT_EQ(Prefs::GetFloat("tiny"), FLT_MIN);
    EXPECT_EQ(Prefs::GetFloat("big"), -FLT_MAX);
    EXPECT_EQ(Prefs::GetFloat("inf"), std::numeric_limits<float>::infinity());
    // A missing key would give 1.0 here, and the type check that follows confirms that the entry
    // is still a float.
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan", 1.0f)));
    EXPECT_EQ(Prefs::TypeOf("nan"), Prefs::Type::Float);
    EXPECT_TRUE(Prefs::HasKey("empty"));
    EXPECT_EQ(Prefs::GetString("empty", "dflt"), "");
    EXPECT_EQ(Prefs::GetString("long"), longText);
    EXPECT_EQ(Prefs::GetString("nul"), std::string("x\0y", 3));
    EXPECT_EQ(Prefs::GetString("it's \"quoted\""), "'; DROP TABLE prefs; --");
    EXPECT_EQ(Prefs::GetString("'); DELETE FROM prefs; --"), "v");
    EXPECT_EQ(Prefs::GetString("ключ 🎲"), "значение ✓");
    EXPECT_EQ(Prefs::GetInt(""), 11);
    EXPECT_EQ(Prefs::GetInt(nulKey), 1);
    EXPECT_EQ(Prefs::GetInt("a"), 2);
    EXPECT_EQ(Prefs::TypeOf("max"), Prefs::Type::Int);
    EXPECT_EQ(Prefs::TypeOf("long"), Prefs::Type::String);
}

TEST_F(PrefsTest, ChangesAfterTheLastSaveAreLost) {
    Prefs::OpenFile(file_);
    Prefs::SetInt("kept", 1);
    Prefs::SetString("changed", "old");
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("kept", 2);
    // Memory now holds an int under a key whose saved row is a string. The reopen must bring back
    // the old type together with the old value.
    Prefs::SetInt("changed", 5);  // a new type, unsaved
    Prefs::SetString("new", "x");

    Reopen();
    EXPECT_EQ(Prefs::GetInt("kept"), 1);
    EXPECT_EQ(Prefs::GetString("changed"), "old");
    EXPECT_FALSE(Prefs::HasKey("new"));
}

TEST_F(PrefsTest, DeletesAreDurableOnlyAfterSave) {
    Prefs::OpenFile(file_);
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    Prefs::SetString("c", "3");
    ASSERT_TRUE(Prefs::Save());

    Prefs::DeleteKey("a");
    EXPECT_FALSE(Prefs::HasKey("a"));
    // No Save came between the delete and this restart, so "a" is back afterwards.
    Reopen();
    EXPECT_EQ(Prefs::GetInt("a"), 1);

    Prefs::DeleteKey("a");
    // Deleting a key that does not exist must not make the Save fail.
    Prefs::DeleteKey("never-there");
    ASSERT_TRUE(Prefs::Save());
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Prefs::GetInt("b"), 2);

    // DeleteAll follows the same rule as DeleteKey: reads change at once, while the file keeps its
    // rows until Save.
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("b"));
    Reopen();
    EXPECT_EQ(Prefs::GetString("c"), "3");

    // Keys written after DeleteAll survive the same Save.
    Prefs::DeleteAll();
    // "b" is both cleared and written again before one Save. The clearing has to take effect
    // before the new rows, or 20 would be lost with the old value.
    Prefs::SetInt("b", 20);
    Prefs::SetInt("d", 4);
    ASSERT_TRUE(Prefs::Save());
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("c"));
    EXPECT_EQ(Prefs::GetInt("b"), 20);
    EXPECT_EQ(Prefs::GetInt("d"), 4);
}

TEST_F(PrefsTest, FailedSaveWritesNothingAndKeepsTheChanges) {
    Prefs::OpenFile(file_);
    Prefs::SetInt("a", 1);
    Prefs::SetInt("z", 1);
    ASSERT_TRUE(Prefs::Save());
    // Another program's trigger makes one insert fail after "a" was written.
    RawExec(file_,
            "CREATE TRIGGER poison BEFORE INSERT ON prefs WHEN NEW.key = 'poison' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    // One update, one insert that the trigger refuses and one delete go into the same Save. The
    // file must show none of them afterwards, so they have to be committed as one unit.
    Prefs::SetInt("a", 2);
    Prefs::SetInt("poison", 1);
    Prefs::DeleteKey("z");
    {
        LogCapture log;
        EXPECT_FALSE(Prefs::Save());
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs: save to"));
    }
    EXPECT_EQ(Prefs::GetInt("a"), 2);  // memory keeps the changes

    // This restart drops the pending changes from memory, which is why they are set again below.
    Reopen();
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_EQ(Prefs::GetInt("z"), 1);
    EXPECT_FALSE(Prefs::HasKey("poison"));

    // The pending changes are retried by the next Save.
    Prefs::SetInt("a", 2);
    Prefs::SetInt("poison", 1);
    EXPECT_FALSE(Prefs::Save());
    RawExec(file_, "DROP TRIGGER poison;");
    // Nothing is set between the failed Save and this one, so the values can come only from
    // changes the store kept.
    EXPECT_TRUE(Prefs::Save());
    Reopen();
    EXPECT_EQ(Prefs::GetInt("a"), 2);
    EXPECT_EQ(Prefs::GetInt("poison"), 1);
}

// EXPECT_EXIT runs the statement in a child process, and _Exit skips destructors and exit handlers
// there. Exit code 1 marks a failed Save, so the parent fails instead of blaming the later reads.
TEST_F(PrefsTest, SaveOutlivesAnAbruptProcessEnd) {
    // The child ends without closing anything, so only what Save committed
    // can be in the file.
    EXPECT_EXIT(
        {
            Prefs::OpenFile(file_);
            Prefs::SetInt("saved", 1);
            if (!Prefs::Save()) std::_Exit(1);
            Prefs::SetInt("unsaved", 2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    Reopen();
    EXPECT_EQ(Prefs::GetInt("saved"), 1);
    EXPECT_FALSE(Prefs::HasKey("unsaved"));
}

// Save is never called directly, and Reopen saves nothing itself. The second key is set after the
// pause, so it reaches the file through OnQuit alone.
TEST_F(PrefsTest, PauseAndQuitHooksSave) {
    Prefs::OpenFile(file_);
    Prefs::SetInt("paused", 1);
    Prefs::OnPause();
    Prefs::SetInt("quit", 1);
    Prefs::OnQuit();
    Reopen();
    EXPECT_EQ(Prefs::GetInt("paused"), 1);
    EXPECT_EQ(Prefs::GetInt("quit"), 1);
}

// Leaving a store, for another file or for memory, must write its pending changes first, although
// Save is never called here. The entries do not move along into the next store.
TEST_F(PrefsTest, SwitchingStoresSavesThePendingChanges) {
    const fs::path other = dir_ / "other.db";
    Prefs::OpenFile(file_);
    Prefs::SetInt("first", 1);
    Prefs::OpenFile(other);
    EXPECT_FALSE(Prefs::HasKey("first"));
    Prefs::SetInt("second", 2);
    Prefs::UseMemory();
    EXPECT_FALSE(Prefs::HasKey("second"));

    Reopen();
    EXPECT_EQ(Prefs::GetInt("first"), 1);
    Prefs::OpenFile(other);
    EXPECT_EQ(Prefs::GetInt("second"), 2);
}

// One way for a store file to be unusable, with the reaction expected from OpenFile.
struct BrokenFileCase {
    const char* name;
    // Creates the file at the given path; the test has already made the parent folder.
    std::function<void(const fs::path&)> make;
    // A part of the expected warning, not the full text.
    const char* warning;
    // True when the original file must be found under the same name with ".corrupt" added.
    bool movedAside;
};

class PrefsBrokenFileTest : public PrefsTest, public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(PrefsBrokenFileTest, GivesAnEmptyStoreAWarningAndThenWorks) {
    const auto& param = GetParam();
    // The makers write the file directly, and neither a file stream nor SQLite creates missing
    // folders.
    fs::create_directories(file_.parent_path());
    param.make(file_);
    ASSERT_TRUE(fs::exists(file_));
    // Read before OpenFile, which may move or replace the file.
    const std::string original = ReadBytes(file_);

    {
        LogCapture log;
        Prefs::OpenFile(file_);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, param.warning)) << param.name;
    }
    // Several makers store a "k" of their own, so finding it here would mean that content of the
    // rejected file was loaded.
    EXPECT_FALSE(Prefs::HasKey("k"));
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);
    if (param.movedAside) {
        fs::path aside = file_;
        // Appends to the file name itself, giving "prefs.db.corrupt"; the / operator would name an
        // entry inside a folder.
        aside += ".corrupt";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_TRUE(ReadBytes(aside) == original) << "the moved file differs from the original";
    }

    Prefs::SetInt("after", 7);
    ASSERT_TRUE(Prefs::Save());
    // Capturing starts before the restart, so the store left by the first open must load without
    // another warning.
    LogCapture log;
    Reopen();
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "prefs:"));
    EXPECT_EQ(Prefs::GetInt("after"), 7);
}

// A fixed seed gives the same 3000 bytes on each run. The unsigned product wraps, and each byte is
// taken from bits 16 to 23: the first x is 3554416254, which gives 0xDC. The file therefore does
// not begin with SQLite's "SQLite format 3" text.
void MakeGarbage(const fs::path& file) {
    std::string bytes(3000, '\0');
    unsigned x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    WriteBytes(file, bytes);
}

// SQLite accepts a file of zero length as a new database, so this case expects a warning but
// nothing moved aside.
void MakeEmpty(const fs::path& file) { WriteBytes(file, ""); }

// A real store cut short, as by a copy that did not finish.
void MakeTruncated(const fs::path& file) {
    Prefs::OpenFile(file);
    // The values alone take 300 * 100 = 30000 bytes, so the file spans many pages and halving it
    // cuts off stored data while the header stays.
    for (int i = 0; i < 300; ++i) Prefs::SetString("k" + std::to_string(i), std::string(100, 'v'));
    Prefs::SetInt("k", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::UseMemory();  // closes the file, folding the journal into it
    // With rows still in the journal, cutting the main file would not damage them, so the setup
    // stops here if a journal is left.
    ASSERT_FALSE(fs::exists(fs::path(file.string() + "-wal")));
    fs::resize_file(file, fs::file_size(file) / 2);
}

// The table has the expected name but not the expected columns, so looking for the name alone
// would not reveal the problem.
void MakeWrongColumns(const fs::path& file) {
    RawExec(file, "CREATE TABLE prefs(k TEXT, v TEXT); INSERT INTO prefs VALUES('k', '1');");
}

// The columns are the ones the store uses, but key has no uniqueness constraint, so one key could
// have several rows. That alone must be enough to reject the schema.
void MakeKeyNotUnique(const fs::path& file) {
    RawExec(file,
            "CREATE TABLE prefs(key TEXT, type INTEGER, ivalue INTEGER, fvalue REAL, svalue TEXT);"
            "INSERT INTO prefs VALUES('k', 1, 1, NULL, NULL);");
}

// A sound SQLite database that belongs to something else. It is expected to be moved aside whole
// instead of gaining a prefs table.
void MakeOtherDatabase(const fs::path& file) {
    RawExec(file, "CREATE TABLE scores(k TEXT); INSERT INTO scores VALUES('k');");
}

// The lambda supplies the test name suffix. GoogleTest needs these names to be unique and free of
// spaces and punctuation, so keep to that when adding a case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsBrokenFileTest,
    ::testing::Values(BrokenFileCase{"Garbage", MakeGarbage, "is not a valid preferences file", true},
                      BrokenFileCase{"Empty", MakeEmpty, "is empty", false},
                      BrokenFileCase{"Truncated", MakeTruncated, "is not a valid preferences file", true},
                      BrokenFileCase{"WrongColumns", MakeWrongColumns, "wrong schema", true},
                      BrokenFileCase{"KeyNotUnique", MakeKeyNotUnique, "wrong schema", true},
                      BrokenFileCase{"OtherDatabase", MakeOtherDatabase, "no prefs table", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One field of the 100-byte file header overwritten, as a bad copy or a
// tool that knows nothing of the store might leave it.
struct HeaderDamage {
    const char* field;
    // Counted in bytes from the start of the file.
    size_t offset;
    // Its length is also the number of bytes replaced, so the file keeps its size.
    std::string bytes;
};

// An entry need not make the file unreadable. The test accepts both outcomes, so no expected
// result is listed here.
const HeaderDamage kHeaderDamage[] = {
    {"magic text", 0, "SQLite format 4"},
    {"page size", 16, std::string("\x00\x03", 2)},
    {"write version", 18, "\x03"},
    {"read version", 19, "\x03"},
    {"reserved bytes per page", 20, "\xff"},
    {"maximum payload fraction", 21, "\x10"},
    {"minimum payload fraction", 22, "\x10"},
    {"leaf payload fraction", 23, "\x10"},
    {"change counter", 24, "\x7f\x7f\x7f\x7f"},
    {"page count", 28, "\x7f\xff\xff\xff"},
    {"first freelist page", 32, "\x00\x00\x7f\xff"},
    {"freelist page count", 36, "\x00\x00\x7f\xff"},
    {"schema cookie", 40, "\x7f\x00\x00\x00"},
    {"schema format", 44, std::string("\x00\x00\x00\x09", 4)},
    {"cache size", 48, "\xff\xff\xff\xff"},
    {"largest root page", 52, std::string("\x00\x00\x00\x07", 4)},
    {"text encoding", 56, std::string("\x00\x00\x00\x09", 4)},
    {"user version", 60, "\x12\x34\x56\x78"},
    {"incremental vacuum", 64, std::string("\x00\x00\x00\x01", 4)},
    {"application id", 68, "\x4f\x52\x56\x53"},
    {"reserved for expansion", 72, std::string(20, '\x5a')},
    {"version valid for", 92, "\x7f\x7f\x7f\x7f"},
    {"library version", 96, "\x7f\x7f\x7f\x7f"},
};

TEST_F(PrefsTest, ADamagedHeaderFieldNeverLeavesTheStoreUnsaved) {
    for (const auto& damage : kHeaderDamage) {
        SCOPED_TRACE(damage.field);
        // Each entry starts without the files of the one before; an old ".corrupt" file would make
        // the check on movedAside true by mistake.
        fs::remove_all(file_.parent_path());
        fs::remove(file_.string() + ".corrupt");
        Prefs::OpenFile(file_);
        Prefs::SetInt("k", 1);
        ASSERT_TRUE(Prefs::Save());
        // Switching to memory closes the store, so the bytes read next are the complete file.
        Prefs::UseMemory();
        std::string bytes = ReadBytes(file_);
        ASSERT_GE(bytes.size(), 100u);
        bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
        WriteBytes(file_, bytes);

        Reopen();
        const bool movedAside = fs::exists(file_.string() + ".corrupt");
        // A file the library still reads keeps its values; one it refuses
        // is kept aside and a fresh store replaces it.
        if (!movedAside) {
            EXPECT_EQ(Prefs::GetInt("k"), 1);
        }
        // Whichever way the damaged file was handled, a new value must be saved and then load
        // again without a warning.
        Prefs::SetInt("after", 7);
        EXPECT_TRUE(Prefs::Save());
        LogCapture log;
        Reopen();
        EXPECT_FALSE(log.Contains(LogLevel::Warning, "prefs:"));
        EXPECT_EQ(Prefs::GetInt("after"), 7);
    }
}

// Builds a main file and a journal that holds a newer commit, ruins only the main file, and checks
// that both are put aside. A journal left under its old name would lie beside the replacement
// store.
TEST_F(PrefsTest, JournalOfACorruptFileIsMovedAsideWithIt) {
    Prefs::OpenFile(file_);
    for (int i = 0; i < 300; ++i) Prefs::SetString("old" + std::to_string(i), std::string(100, 'v'));
    ASSERT_TRUE(Prefs::Save());
    // The parent closes its store here, so the child is the only process using the file.
    Prefs::UseMemory();
    // A process that ended without closing leaves its last commit in the
    // write-ahead journal beside the file.
    EXPECT_EXIT(
        {
            Prefs::OpenFile(file_);
            Prefs::SetInt("k", 1);
            std::_Exit(Prefs::Save() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const fs::path wal = file_.string() + "-wal";
    ASSERT_TRUE(fs::exists(wal));
    // Copied before the next open, which is expected to rename the journal.
    const std::string journal = ReadBytes(wal);
    MakeGarbage(file_);

    {
        LogCapture log;
        Prefs::OpenFile(file_);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "is not a valid preferences file"));
    }
    EXPECT_FALSE(Prefs::HasKey("k"));
    EXPECT_TRUE(ReadBytes(file_.string() + ".corrupt-wal") == journal);
    Prefs::SetInt("after", 1);
    ASSERT_TRUE(Prefs::Save());
    Reopen();
    // Checked again after a restart, because a journal row could otherwise come back when the new
    // file is opened.
    EXPECT_FALSE(Prefs::HasKey("k"));
    EXPECT_EQ(Prefs::GetInt("after"), 1);
}

TEST_F(PrefsTest, UnreadableRowsAreSkippedAndTheRestLoads) {
    Prefs::OpenFile(file_);
    Prefs::SetInt("good", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::UseMemory();
    // Five rows, each unusable for its own reason: an unknown type, text in an integer column,
    // 4294967296 above INT_MAX, a string without a value, and 1e300 beyond the range of float.
    RawExec(file_,
            "INSERT INTO prefs VALUES('bad-type', 9, 1, NULL, NULL);"
            "INSERT INTO prefs VALUES('int-as-text', 1, 'one', NULL, NULL);"
            "INSERT INTO prefs VALUES('int-too-big', 1, 4294967296, NULL, NULL);"
            "INSERT INTO prefs VALUES('string-null', 3, NULL, NULL, NULL);"
            "INSERT INTO prefs VALUES('float-too-big', 2, NULL, 1e300, NULL);");

    LogCapture log;
    Prefs::OpenFile(file_);
    // The count is part of the text, so change it together with the rows above.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs: skipped 5 unreadable entries"));
    EXPECT_EQ(Prefs::GetInt("good"), 1);
    for (const char* key : {"bad-type", "int-as-text", "int-too-big", "string-null", "float-too-big"})
        EXPECT_FALSE(Prefs::HasKey(key)) << key;
    // Bad rows cost only themselves; the file stays in use and is not treated as corrupt.
    EXPECT_FALSE(fs::exists(file_.string() + ".corrupt"));
}

TEST_F(PrefsTest, FileThatCannotBeOpenedIsLeftAloneAndSaveFails) {
    fs::create_directories(file_);  // a folder where the file should be
    // The inner folder shows at the end that the path was neither replaced nor emptied.
    fs::create_directories(file_ / "inside");
    {
        LogCapture log;
        Prefs::OpenFile(file_);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs: cannot open"));
    }
    // The store goes on working in memory although it has no file, and the failure shows up again
    // at Save.
    Prefs::SetInt("a", 1);
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    LogCapture log;
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs: not saved"));
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    // Being unable to open a path is not taken as proof of corruption, so nothing is moved.
    EXPECT_FALSE(fs::exists(file_.string() + ".corrupt"));
}

// One sequence of writes to "k" and what each typed read must then return. Where the type does not
// match, the field holds the default that the test passes: -1, -1.5 or "dflt".
struct TypeCase {
    const char* name;
    // Runs after the store has been cleared. Cases with two writes check that the later type
    // replaces the earlier one completely.
    std::function<void()> write;
    Prefs::Type type;
    int asInt;
    float asFloat;
    std::string asString;
};

// Each read of another type returns the caller's default.
const TypeCase kTypeCases[] = {
    {"int", [] { Prefs::SetInt("k", 5); }, Prefs::Type::Int, 5, -1.5f, "dflt"},
    {"float", [] { Prefs::SetFloat("k", 2.5f); }, Prefs::Type::Float, -1, 2.5f, "dflt"},
    {"string", [] { Prefs::SetString("k", "7"); }, Prefs::Type::String, -1, -1.5f, "7"},
    {"empty string", [] { Prefs::SetString("k", ""); }, Prefs::Type::String, -1, -1.5f, ""},
    {"int then string",
     [] {
         Prefs::SetInt("k", 5);
         Prefs::SetString("k", "x");
     },
     Prefs::Type::String, -1, -1.5f, "x"},
    {"string then float",
     [] {
         Prefs::SetString("k", "x");
         Prefs::SetFloat("k", 0.0f);
     },
     Prefs::Type::Float, -1, 0.0f, "dflt"},
    {"float then int",
     [] {
         Prefs::SetFloat("k", 1.0f);
         Prefs::SetInt("k", 0);
     },
     Prefs::Type::Int, 0, -1.5f, "dflt"},
};

TEST_F(PrefsTest, ReadingAnotherTypeGivesTheDefaultInMemoryAndAfterReopen) {
    for (const auto& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        Reopen();
        // The case before saved its "k" to the same file, so it has to be cleared first.
        Prefs::DeleteAll();
        c.write();
        // The first pass reads the values from memory, and the second reads them after the save
        // and restart that end the first.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(Prefs::HasKey("k"));
            EXPECT_EQ(Prefs::TypeOf("k"), c.type);
            EXPECT_EQ(Prefs::GetInt("k", -1), c.asInt);
            EXPECT_EQ(Prefs::GetFloat("k", -1.5f), c.asFloat);
            EXPECT_EQ(Prefs::GetString("k", "dflt"), c.asString);
            ASSERT_TRUE(Prefs::Save());
            Reopen();
        }
    }
}

TEST_F(PrefsTest, MissingKeyIsNotAnEmptyString) {
    Prefs::OpenFile(file_);
    EXPECT_FALSE(Prefs::HasKey("COUNTRY_CODE"));
    // TypeOf returns an empty optional for an unknown key, which no stored type can be confused
    // with.
    EXPECT_EQ(Prefs::TypeOf("COUNTRY_CODE"), std::nullopt);
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE", "IN"), "IN");
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE"), "");

    Prefs::SetString("COUNTRY_CODE", "");
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE", "IN"), "");
    ASSERT_TRUE(Prefs::Save());
    Reopen();
    // The entry counts as present after the restart too, so the read below must not fall back to
    // the caller's default.
    EXPECT_TRUE(Prefs::HasKey("COUNTRY_CODE"));
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE", "IN"), "");

    Prefs::DeleteKey("COUNTRY_CODE");
    // Once the key is deleted the default applies again, even before a Save.
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE", "IN"), "IN");
}

}  // namespace
}  // namespace engine
