// The release manifest: the JSON document at the release endpoint that says
// which version is offered and where its package and signature are (its
// form is described in docs/updates.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../../config.h"
#include "minisign.h"
#include "../../result.h"

namespace wshell::services::updater {

// The one platform key of this build.
inline constexpr std::string_view kPlatform = "linux-x86_64";

struct Release {
    SemVer version;
    std::string version_text;  // as the manifest writes it
    std::string notes;
    std::optional<std::string> pub_date;
    std::string url;  // of the package, HTTPS
    Signature signature;
};

// Every fault of the document is an error: not JSON, a member missing or of
// the wrong kind, a version that does not parse, no entry for `platform`, a
// package address that is not HTTPS, a signature that is not one.
Result<Release> parse_manifest(std::string_view text, std::string_view platform);

}  // namespace wshell::services::updater
