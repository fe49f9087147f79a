#pragma once
// The preferences store: a small typed key-value store the app uses for
// settings, cached profile data and session flags.
//
// Model:
// - Every key holds one value of one type (int, float or string): the type it
//   was last written with. A read with another type returns the default
//   passed to the call, as if the key were missing; HasKey and TypeOf still
//   see it. Writing a key with a new type replaces the old value.
// - A missing key and an empty string are different: HasKey tells them apart,
//   and GetString returns its default only for a missing (or non-string) key.
// - Values are held in memory. Save commits every change made since the last
//   Save (including DeleteKey and DeleteAll) in one SQLite transaction, so the
//   file holds either the old or the new state, never half of a save. Changes
//   not saved are lost when the process ends; that is intended. The frame
//   loop calls OnPause and OnQuit, which save.
// - OpenFile loads the whole file. A file that SQLite refuses as a
//   preferences store (garbage, truncated, another schema or format, a
//   header that forbids writing) gives an empty store and a warning; it is
//   renamed, with its journal, to "<name>.corrupt" so the next Save writes a
//   fresh one. An empty file gives a warning and is reused. A path that
//   cannot be opened as a file at all, or a file busy or failing for a
//   passing reason (locked, disk error), is left alone: the store starts
//   empty and Save reports failure rather than overwrite it.
// - Without OpenFile the store lives only in memory (what tests use).
//
// All state lives in the current Runtime, so a fresh Runtime starts with an
// empty, memory-only store. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
public:
    enum class Type { Int = 1, Float = 2, String = 3 };

    // Switches the store to the file (creating it and its folder when
    // missing) and replaces the values held with the file's. Pending changes
    // of a file opened before are saved first; memory-only values are dropped.
    static void OpenFile(const std::filesystem::path& file);
    // Switches to a memory-only store, empty. Pending changes of a file
    // opened before are saved first.
    static void UseMemory();

    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    static bool HasKey(std::string_view key);
    static std::optional<Type> TypeOf(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Commits pending changes. True when they are on disk (or when the store
    // is memory-only); false, with a warning logged, when the commit failed,
    // in which case the changes stay pending for the next Save.
    static bool Save();

    // Life-cycle hooks called by the frame loop.
    static void OnPause();
    static void OnQuit();
};

}  // namespace engine
