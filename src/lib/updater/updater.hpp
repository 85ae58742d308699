#pragma once
// The updater's work, apart from the command channel: one offer and one download at a
// time, a new check replacing both. The plugin runs each call on a worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/application_context.hpp"
#include "framework/result.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace qv::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::optional<PublicKey> key;  // none: this build cannot verify, so it offers nothing
  framework::SemanticVersion current;
  std::string current_text;
  std::string platform = std::string(kPlatformKey);
  std::string trusted_roots;          // PEM
  std::vector<std::string> resolve;   // tests only
  std::size_t manifest_limit = 1024 * 1024;
  std::chrono::milliseconds manifest_time_limit{15000};
  std::size_t package_limit = std::size_t{1} << 30;
  std::chrono::milliseconds stall_limit{30000};
  // Progress events are coalesced: one at most per interval, or per so many bytes.
  std::chrono::milliseconds progress_interval{100};
  std::size_t progress_bytes = 512 * 1024;
  std::function<Result<InstallPlace>()> place = running_install_place;
};

// Receives the download's events ({"event": "Started" | "Progress" | "Finished", "data"}).
using ProgressSink = std::function<void(nlohmann::json)>;

inline constexpr std::string_view kNoKey =
    "Mises à jour indisponibles : cette version du programme n'a pas de clé pour vérifier les paquets.";

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // The offer ({rid, currentVersion, version, date, body, rawJson}) or null.
  Result<nlohmann::json> check();
  // The number standing for the downloaded bytes.
  Result<std::uint64_t> download(std::uint64_t offer_rid, const ProgressSink& progress);
  // Verifies the bytes against the offer, then installs them.
  Result<void> install(std::uint64_t offer_rid, std::uint64_t bytes_rid);
  Result<void> download_and_install(std::uint64_t offer_rid, const ProgressSink& progress);

  const UpdaterSettings& settings() const { return settings_; }

 private:
  struct Offer {
    std::uint64_t rid = 0;
    Release release;
  };
  struct Download {
    std::uint64_t rid = 0;
    std::uint64_t offer_rid = 0;
    // Shared, so that an install verifies and unpacks them without a copy.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
  };

  Result<std::string> fetch_manifest(std::string& why) const;

  UpdaterSettings settings_;
  std::mutex state_mutex_;  // guards offer_, download_, downloading_, next_rid_
  std::optional<Offer> offer_;
  std::optional<Download> download_;
  bool downloading_ = false;
  std::uint64_t next_rid_ = 1;
  std::atomic<std::uint64_t> generation_{0};  // a check makes a running download stop
};

// Verifies the package against the release: the minisign signature with the key, and the
// trusted comment's `version` and `platform` fields against the offer's.
Result<void> verify_package(std::span<const unsigned char> bytes, const Release& release, const PublicKey& key,
                            std::string_view platform, std::string* why = nullptr);

}  // namespace qv::updater
