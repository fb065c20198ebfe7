// The updater service: asks the release endpoint whether a newer version is
// offered, downloads its package beside the executable while verifying its
// signature, and installs it by renaming it over the executable. The steps
// are plain blocking functions; the service runs them on the shell's
// workers and keeps each offered update as a resource of the page.
#pragma once

#include <optional>
#include <string>

#include "../../config.h"
#include "../../wshell.h"
#include "fetch.h"
#include "install.h"
#include "manifest.h"
#include "minisign.h"
#include "../../result.h"

namespace wshell::services::updater {

struct Settings {
    std::string endpoint;
    PublicKey key;
    SemVer current;
    std::string executable;  // the file that an update replaces
    FetchOptions manifest;
    FetchOptions package;
};

inline constexpr std::uint64_t kManifestLimit = 1 << 20;
inline constexpr std::uint64_t kPackageLimit = std::uint64_t(512) << 20;

// From the configuration's "updater" entry (its one endpoint and its key),
// the package version and the build's own certificate authority, if any.
Result<Settings> settings_from(const Config& config, const PackageInfo& package, std::string executable);

// The offered release when it is newer than the running version; nothing
// when it is not. A release that could never be installed (a signature by
// another key, an altered trusted comment) is an error here already.
Result<std::optional<Release>> check(const Settings& settings);

// The package downloaded beside the executable and verified: every byte
// written was covered by the signature.
Result<StagedPackage> download(const Settings& settings, const Release& release);

Result<void> install(const Settings& settings, StagedPackage& staged);

// What "check" answers for an offered release kept under `rid`.
std::string offer_json(const Release& release, const SemVer& current, std::uint32_t rid);

// "updater": check, download, install, download_and_install, replacing
// `executable` (the running program's path). Reads its settings when the
// application is built.
Service updater_service(std::string executable);

}  // namespace wshell::services::updater
