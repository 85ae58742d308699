/*
 * Drives an update from check to install around one state guarded by state_mutex_. check fetches
 * the manifest and keeps the release it offers under a new rid. download fetches that release's
 * package for that rid and keeps the bytes under another rid. install takes both rids, verifies
 * the bytes with the configured key and installs them. A check bumps generation_, which stops a
 * running download and discards its result, so the rids used must come from the latest check.
 */
#include "updater/updater.hpp"

#include <cstdio>

#include "updater/transfer.hpp"

namespace qv::updater {

using nlohmann::json;

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

Result<std::string> Updater::fetch_manifest(std::string& why) const {
  TransferOptions options;
  options.accept = "application/json";
  options.trusted_roots = settings_.trusted_roots;
  options.resolve = settings_.resolve;
  options.size_limit = settings_.manifest_limit;
  options.time_limit = settings_.manifest_time_limit;
  // Endpoints are tried in order, and the first 2xx answer wins. why keeps only the last failure.
  // When no endpoint answers, the error is kNoValidRelease.
  for (const std::string& endpoint : settings_.endpoints) {
    auto answer = https_get(endpoint, options);
    if (!answer) {
      why = answer.error();
      continue;
    }
    if (answer->status < 200 || answer->status >= 300) {
      why = "statut " + std::to_string(answer->status);
      continue;
    }
    return std::move(answer->body);
  }
  return failure(std::string(kNoValidRelease));
}

Result<json> Updater::check() {
  if (settings_.endpoints.empty()) return failure("Updater does not have any endpoints set.");
  if (!settings_.key) return failure(std::string(kNoKey));
  {
    std::lock_guard lock(state_mutex_);
    ++generation_;
    offer_.reset();
    download_.reset();
  }
  std::string why;
  auto body = fetch_manifest(why);
  if (!body) {
    std::fprintf(stderr, "[mise à jour] manifeste : %s\n", why.c_str());
    return failure(body.error());
  }
  auto release = read_manifest(*body, settings_.current, settings_.platform);
  if (!release) return failure(release.error());
  // A manifest with no newer release yields null rather than an error.
  if (!*release) return json(nullptr);
  std::lock_guard lock(state_mutex_);
  // Offers and downloads draw from the same counter, so an offer rid never equals a download rid.
  const std::uint64_t rid = next_rid_++;
  json offer = {{"rid", rid},
                {"currentVersion", settings_.current_text},
                {"version", (*release)->version},
                {"date", (*release)->date ? json(*(*release)->date) : json(nullptr)},
                {"body", (*release)->notes ? json(*(*release)->notes) : json(nullptr)},
                {"rawJson", (*release)->raw}};
  offer_ = Offer{rid, std::move(**release)};
  return offer;
}

Result<std::uint64_t> Updater::download(std::uint64_t offer_rid, const ProgressSink& progress) {
  std::string url;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state_mutex_);
    if (!offer_ || offer_->rid != offer_rid) return failure("Offre de mise à jour inconnue ou remplacée.");
    if (downloading_) return failure("Un téléchargement de mise à jour est déjà en cours.");
    url = offer_->release.url;
    generation = generation_;
  }
  // Refused before a byte is fetched: an installation this program may not change.
  auto place = settings_.place();
  if (!place) return failure(place.error());
  if (auto writable = check_writable(*place); !writable) return failure(writable.error());
  {
    std::lock_guard lock(state_mutex_);
    // place and check_writable ran without the lock, so another download may have started
    // meanwhile. Here the check and the flag are set together under the lock.
    if (downloading_) return failure("Un téléchargement de mise à jour est déjà en cours.");
    downloading_ = true;
  }
  // bytes, pending and last are captured by reference in the callbacks below, which run inside
  // https_get on this thread.
  std::vector<unsigned char> bytes;
  std::size_t pending = 0;
  auto last = std::chrono::steady_clock::now();
  // Sends the bytes gathered since the last event as one Progress event. With 512 KiB batches and
  // 256 KiB pieces, an event follows every second piece unless 100 ms pass first.
  const auto flush = [&] {
    if (pending == 0) return;
    progress({{"event", "Progress"}, {"data", {{"chunkLength", pending}}}});
    pending = 0;
    last = std::chrono::steady_clock::now();
  };
  TransferOptions options;
  options.accept = "application/octet-stream";
  options.trusted_roots = settings_.trusted_roots;
  options.resolve = settings_.resolve;
  options.size_limit = settings_.package_limit;
  options.stall_limit = settings_.stall_limit;
  options.on_start = [&](std::optional<std::uint64_t> length) {
    if (length) bytes.reserve(static_cast<std::size_t>(*length));
    progress({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    // A check made after this download began stops the transfer at its head.
    return generation_ == generation;
  };
  options.on_piece = [&](std::span<const char> piece) {
    if (generation_ != generation) return false;
    // As bytes of the vector's own type, so the copy is one block move, not a loop.
    const auto* first = reinterpret_cast<const unsigned char*>(piece.data());
    bytes.insert(bytes.end(), first, first + piece.size());
    pending += piece.size();
    if (pending >= settings_.progress_bytes ||
        std::chrono::steady_clock::now() - last >= settings_.progress_interval)
      flush();
    return true;
  };
  auto answer = https_get(url, options);
  const auto finish = [&] {
    std::lock_guard lock(state_mutex_);
    downloading_ = false;
  };
  // This is tested before the transfer's own result, so a download stopped by a new check reports
  // being replaced rather than being interrupted.
  if (generation_ != generation) {
    finish();
    return failure("Téléchargement abandonné : une nouvelle vérification l'a remplacé.");
  }
  if (!answer) {
    finish();
    return failure("Download request failed: " + answer.error());
  }
  if (answer->status < 200 || answer->status >= 300) {
    finish();
    return failure("Download request failed with status: " + std::to_string(answer->status));
  }
  // The last partial batch is sent before Finished, so the chunkLength values add up to the bytes
  // received.
  flush();
  progress({{"event", "Finished"}});
  std::lock_guard lock(state_mutex_);
  downloading_ = false;
  // Checked again under the lock, because a check between the transfer's end and here would
  // otherwise pair the bytes with a dropped offer.
  if (generation_ != generation || !offer_ || offer_->rid != offer_rid)
    return failure("Téléchargement abandonné : une nouvelle vérification l'a remplacé.");
  const std::uint64_t rid = next_rid_++;
  download_ = Download{rid, offer_rid, std::make_shared<const std::vector<unsigned char>>(std::move(bytes))};
  return rid;
}

Result<void> verify_package(std::span<const unsigned char> bytes, const Release& release, const PublicKey& key,
                            std::string_view platform, std::string* why) {
  auto signature = parse_encoded_signature(release.signature);
  if (!signature) return failure(signature.error());
  // A signature failure is returned unchanged, with its reason already in why.
  if (auto verified = verify(bytes, *signature, key, why); !verified) return verified;
  // The trusted comment is signed: it binds the package to the version and platform offered.
  if (trusted_field(signature->trusted_comment, "version") != release.version ||
      trusted_field(signature->trusted_comment, "platform") != platform) {
    if (why) *why = "commentaire de confiance pour une autre version ou plateforme : " + signature->trusted_comment;
    return failure(std::string(kVerificationFailed));
  }
  return {};
}

Result<void> Updater::install(std::uint64_t offer_rid, std::uint64_t bytes_rid) {
  if (!settings_.key) return failure(std::string(kNoKey));
  Release release;
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  {
    std::lock_guard lock(state_mutex_);
    if (!offer_ || offer_->rid != offer_rid) return failure("Offre de mise à jour inconnue ou remplacée.");
    if (!download_ || download_->rid != bytes_rid || download_->offer_rid != offer_rid)
      return failure("Téléchargement de mise à jour inconnu ou remplacé.");
    // The release and the shared bytes are taken under the lock. Verification and installation
    // then run outside it, while a new check may replace the state.
    release = offer_->release;
    bytes = download_->bytes;
  }
  std::string why;
  if (auto verified = verify_package(*bytes, release, *settings_.key, settings_.platform, &why); !verified) {
    std::fprintf(stderr, "[mise à jour] paquet refusé : %s\n", why.empty() ? verified.error().c_str() : why.c_str());
    return verified;
  }
  auto place = settings_.place();
  if (!place) return failure(place.error());
  if (auto installed = install_package(*bytes, *place); !installed) return installed;
  std::lock_guard lock(state_mutex_);
  // Only a successful install clears the offer and the download. After a failure both remain, so
  // install can be retried with the same rids.
  offer_.reset();
  download_.reset();
  return {};
}

Result<void> Updater::download_and_install(std::uint64_t offer_rid, const ProgressSink& progress) {
  auto bytes = download(offer_rid, progress);
  if (!bytes) return failure(bytes.error());
  // The download's rid serves as bytes_rid.
  return install(offer_rid, *bytes);
}

}  // namespace qv::updater
