#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "commands/atomic_write.hpp"
#include "commands/folders.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// Sends an event to every page of the application (and any native listener).
using EventEmitter = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// Sent with the data file's name ("stock.json") when its ".bak" copy had to stand in for it.
inline constexpr std::string_view storage_recovered_event = "storage-recovered";

inline constexpr std::string_view damaged_data_file_text =
    "Fichier de données illisible et aucune copie de secours valide.";

// Reads a data file. A file that is one JSON document is answered unchanged. Otherwise
// its ".bak" copy, when that is one, is answered instead and "storage-recovered" sent.
// Failing that, a missing file gives the empty text (a first start), while a file that
// is there but damaged, unreadable or not UTF-8 gives damaged_data_file_text: answering
// it as empty would let the page start empty and its next save overwrite what is left.
// Nothing is written.
Result<std::string> load_data_file(const EventEmitter& emit, const std::filesystem::path& file);

// Writes the text's bytes unchanged through write_file_atomic, keeping a previous file
// that is one JSON document as ".bak" and anything else that stood there as ".damaged"
// (the last damaged file replaces the one before). Answers true or the I/O error text.
Result<bool> save_data_file(const std::filesystem::path& file, std::string_view content,
                            FileWriter& writer = system_file_writer());

// The page's eight data-file commands.
Result<std::string> load_stock(const FolderLookup& folders, const EventEmitter& emit);
Result<bool> save_stock(std::string_view content, const FolderLookup& folders);
Result<std::string> load_archive(const FolderLookup& folders, const EventEmitter& emit);
Result<bool> save_archive(std::string_view content, const FolderLookup& folders);
Result<std::string> load_live_backup(const FolderLookup& folders, const EventEmitter& emit);
Result<bool> save_live_backup(std::string_view content, const FolderLookup& folders);
Result<std::string> load_replay_backup(const FolderLookup& folders, const EventEmitter& emit);
Result<bool> save_replay_backup(std::string_view content, const FolderLookup& folders);

}  // namespace qv::commands
