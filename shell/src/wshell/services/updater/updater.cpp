/*
 * Ties the updater together and offers it to the page as a service. check fetches the manifest and
 * answers a newer release, download writes the package to a staged file and verifies it, and
 * install renames that file over the executable. The service keeps each offer as a resource, whose
 * number the page sends back with its later calls. Network and disk work runs on the shell's
 * workers, with one step at a time for an offer. Settings are read once at init; when that fails,
 * the operations reject with the stored reason.
 */
#include "updater.h"

#include <sys/mman.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "../../json_text.h"
#include "../../logging.h"
#include "../../system_error.h"
#include "../resources/resources.h"

namespace wshell::services::updater {
namespace {

using nlohmann::json;

void note(logging::Level level, const std::string& message) { logging::record(level, logging::kUpdaterTarget, message); }

// Logs the error as well as returning it, so the log has the cause even if the page drops the
// answer.
Failure failed(const std::string& error) {
    note(logging::Level::Error, error);
    return fail(error);
}

// The legacy form signs the file's bytes in one piece: the finished file is
// mapped and checked as a whole, without a copy in memory.
Result<void> verify_staged_legacy(const Settings& settings, const Signature& sig, const StagedPackage& staged) {
    // mmap refuses a length of zero, so an empty file is checked as an empty span.
    if (staged.size() == 0) return verify_legacy(settings.key, sig, {});
    void* map = ::mmap(nullptr, staged.size(), PROT_READ, MAP_SHARED, staged.fd(), 0);
    if (map == MAP_FAILED) return fail("the downloaded update cannot be read: " + system_error_text(errno));
    // Must be finished before munmap, since the span points into the mapping.
    auto verdict = verify_legacy(settings.key, sig, {static_cast<const std::uint8_t*>(map), staged.size()});
    ::munmap(map, staged.size());
    return verdict;
}

}  // namespace

Result<Settings> settings_from(const Config& config, const PackageInfo& package, std::string executable) {
    Settings s;
    const std::string* entry = nullptr;
    // The loop does not stop at a match, so if the name occurred twice the later entry would
    // count.
    for (const auto& [name, value] : config.plugins)
        if (name == "updater") entry = &value;
    if (!entry) return fail("the updater is not configured");
    const json updater = json::parse(*entry, nullptr, false);
    // The tests rely on their order: each makes the next lookup valid, and element 0 is read only
    // once the size is known to be 1. Text that is not JSON fails the first test.
    if (!updater.is_object() || !updater.contains("endpoints") || !updater["endpoints"].is_array() ||
        updater["endpoints"].size() != 1 || !updater["endpoints"][0].is_string() || !updater.contains("pubkey") ||
        !updater["pubkey"].is_string())
        return fail("the updater's configuration needs one endpoint and a pubkey");
    s.endpoint = updater["endpoints"][0].get<std::string>();
    auto key = parse_configured_key(updater["pubkey"].get<std::string>());
    if (!key) return fail(key.error());
    s.key = *key;
    s.current = package.version;
    s.executable = std::move(executable);

    s.manifest.ca_file = s.package.ca_file = config.build.update_ca_file;
    s.manifest.what = "the release manifest";
    s.manifest.max_bytes = kManifestLimit;
    s.package.what = "the update package";
    s.package.max_bytes = kPackageLimit;
    // No total limit, as a large package on a slow line may take long; the stall limit and
    // max_bytes still bound the download.
    s.package.total_timeout = std::chrono::milliseconds(0);
    return s;
}

// Has three answers: an error, an empty optional when there is nothing newer, or the release to
// offer.
Result<std::optional<Release>> check(const Settings& settings) {
    note(logging::Level::Debug, "checking " + settings.endpoint + " for a version newer than " + settings.current.to_string());
    auto text = fetch_text(settings.endpoint, settings.manifest);
    if (!text) return failed(text.error());
    auto release = parse_manifest(*text, kPlatform);
    if (!release) return failed(release.error());
    // An equal version counts as not newer: 1.4.0 offered to 1.4.0 compares as 0 and gives the
    // empty answer. The envelope is checked only after this, for releases that would really be
    // offered.
    if (compare_semver(release->version, settings.current) <= 0) {
        note(logging::Level::Debug, "the release manifest offers " + release->version_text + ", not newer");
        return std::optional<Release>();
    }
    if (auto envelope = check_envelope(settings.key, release->signature); !envelope)
        return failed(envelope.error());
    note(logging::Level::Debug, "version " + release->version_text + " is offered at " + release->url);
    return std::optional<Release>(std::move(*release));
}

Result<StagedPackage> download(const Settings& settings, const Release& release) {
    // Repeated here although check did it, so that download does not depend on where its Release
    // came from.
    if (auto envelope = check_envelope(settings.key, release.signature); !envelope)
        return failed(envelope.error());
    // Before a byte is downloaded: the folder must take the package.
    auto staged = StagedPackage::create(settings.executable);
    if (!staged) return failed(staged.error());
    note(logging::Level::Debug, "downloading " + release.url + " into " + staged->path());

    // Hashing while the pieces arrive spares reading the file again for the prehashed form. The
    // legacy form leaves the digest unused and is checked from the finished file.
    PackageDigest digest;
    const bool prehashed = release.signature.form == SignatureForm::Prehashed;
    auto fetched = fetch(release.url, settings.package, [&](std::span<const std::uint8_t> piece) -> std::optional<std::string> {
        if (prehashed) digest.update(piece);
        // A failed write, such as on a full disk, ends the transfer at once, and its text comes
        // back as the error of fetch.
        if (auto written = staged->write(piece); !written) return written.error();
        return std::nullopt;
    });
    if (!fetched) return failed(fetched.error());
    if (staged->size() == 0) return failed("the update package is empty");
    // install_over renames without syncing the contents, so they must reach the disk here;
    // otherwise a crash after the rename could leave an incomplete program.
    if (auto flushed = staged->flush(); !flushed) return failed(flushed.error());

    auto verdict = prehashed ? verify_prehashed(settings.key, release.signature, digest.finish())
                             : verify_staged_legacy(settings, release.signature, *staged);
    // As on the other error paths, leaving here destroys `staged`, which deletes the temporary
    // file. A package that fails the check is therefore never handed to install.
    if (!verdict) return failed(verdict.error());
    note(logging::Level::Debug, "the package of " + release.version_text + " is verified (" +
                                    std::to_string(staged->size()) + " bytes, signed by " +
                                    key_id_text(settings.key.id) + ")");
    return staged;
}

Result<void> install(const Settings& settings, StagedPackage& staged) {
    auto done = staged.install_over(settings.executable);
    if (!done) return failed(done.error());
    note(logging::Level::Debug, "installed over " + settings.executable);
    return done;
}

// `date` is null when the manifest has none, while `body` is then an empty text for missing notes.
// `rid` is what the page must send back to name this offer.
std::string offer_json(const Release& release, const SemVer& current, std::uint32_t rid) {
    json answer = {{"rid", rid},
                   {"version", release.version_text},
                   {"currentVersion", current.to_string()},
                   {"date", release.pub_date ? json(*release.pub_date) : json(nullptr)},
                   {"body", release.notes}};
    return json_text(answer);
}

namespace {

// One offered update, as the page holds it between the calls.
struct OfferedUpdate : Resource {
    explicit OfferedUpdate(Release r) : release(std::move(r)) {}
    std::mutex mutex;  // one step at a time
    Release release;
    std::optional<StagedPackage> staged;
    // Read and set under the mutex; once true, on_update turns away every further step for this
    // offer.
    bool installed = false;
};

// After init, either `settings` has a value or `error` says why not. Operations test `settings`
// before they use it.
struct Updater {
    std::optional<Settings> settings;
    std::string error;  // why there are none
};

using Step = std::function<void(App&, Invoke&, Settings&, OfferedUpdate&)>;

// Runs `work` on the shell's workers; what it throws answers the call. A
// pool that takes no more work drops the task, whose responder rejects.
void run_on_worker(App& app, std::function<void()> work, std::shared_ptr<Invoke> task) {
    try {
        app.spawn([work = std::move(work), task] {
            try {
                work();
            } catch (const std::exception& e) {
                // A step may have answered before it threw, and a call takes one answer only.
                if (!task->responder.answered()) task->responder.reject(std::string("the update failed: ") + e.what());
            }
        });
    } catch (const std::exception&) {
    }
}

// A call that names an offered update, run on a worker; each answers it.
std::function<void(App&, Invoke&)> on_update(std::shared_ptr<Updater> updater, Step step) {
    return [updater, step = std::move(step)](App& app, Invoke& call) {
        // These rejections use `call` directly and so must come before it is moved into the task;
        // after that only `task` may answer.
        const auto rid = resource_id(call);
        if (!rid) return call.responder.reject(rid.error());
        auto offered = app.resources().get<OfferedUpdate>(*rid);
        if (!offered) return call.responder.reject("no offered update numbered " + std::to_string(*rid));
        if (!updater->settings) return call.responder.reject(updater->error);
        // std::function needs a copyable task; the call itself is move-only.
        auto task = std::make_shared<Invoke>(std::move(call));
        // `app` is captured by reference and must outlive the queued work, whereas the shared
        // pointers keep the offer, the settings and the call alive.
        run_on_worker(app, [&app, updater, step, offered, task] {
            // A second call for the same offer waits here, holding its worker, until the first is
            // done. The installed test must follow the lock, so that the waiting call sees what
            // the first one did.
            std::lock_guard lock(offered->mutex);
            if (offered->installed) return task->responder.reject("this update is already installed");
            step(app, *task, *updater->settings, *offered);
        }, task);
    };
}

void download_step(App&, Invoke& call, Settings& settings, OfferedUpdate& offered) {
    auto staged = download(settings, offered.release);
    if (!staged) return call.responder.reject(staged.error());
    // If the page downloads twice, the move assignment deletes the earlier staged file.
    offered.staged = std::move(*staged);
    call.responder.resolve("null");
}

void install_step(App&, Invoke& call, Settings& settings, OfferedUpdate& offered) {
    if (!offered.staged) return call.responder.reject("this update has not been downloaded");
    auto done = install(settings, *offered.staged);
    if (!done) return call.responder.reject(done.error());
    // Closes the file and drops the staged package, whose destructor leaves the file alone because
    // it was installed.
    offered.staged.reset();
    offered.installed = true;
    call.responder.resolve("null");
}

}  // namespace

Service updater_service(std::string executable) {
    auto updater = std::make_shared<Updater>();
    Service s;
    s.name = "updater";
    // A failure here is only stored, so the shell still starts and the page learns the reason when
    // it calls an operation.
    s.init = [updater, executable = std::move(executable)](App& app) {
        if (executable.empty()) {
            updater->error = "the running program cannot be found";
            return;
        }
        auto settings = settings_from(app.context().config, app.context().package, executable);
        if (settings)
            updater->settings = std::move(*settings);
        else
            updater->error = settings.error();
    };
    s.operations["check"] = [updater](App& app, Invoke& call) {
        if (!updater->settings) return call.responder.reject(updater->error);
        auto task = std::make_shared<Invoke>(std::move(call));
        run_on_worker(app, [&app, updater, task] {
            auto offered = check(*updater->settings);
            // `offered` has two layers: the Result says whether the check worked, the optional
            // inside it whether there is a newer release. No newer release is a success, answered
            // with null.
            if (!offered) return task->responder.reject(offered.error());
            if (!*offered) return task->responder.resolve("null");
            // Shared between the resource table and this task, so `held` stays valid for the
            // answer even if the page releases the number at once.
            auto held = std::make_shared<OfferedUpdate>(std::move(**offered));
            const auto rid = app.resources().add(held);
            task->responder.resolve(offer_json(held->release, updater->settings->current, rid));
        }, task);
    };
    s.operations["download"] = on_update(updater, download_step);
    s.operations["install"] = on_update(updater, install_step);
    s.operations["download_and_install"] = on_update(updater, [](App& app, Invoke& call, Settings& settings, OfferedUpdate& offered) {
        // Reuses a package that an earlier download call already verified, or one left by an
        // install that failed.
        if (!offered.staged) {
            auto staged = download(settings, offered.release);
            if (!staged) return call.responder.reject(staged.error());
            offered.staged = std::move(*staged);
        }
        // Gives this call its answer in both outcomes, so nothing may be answered before it on the
        // successful path.
        install_step(app, call, settings, offered);
    });
    return s;
}

}  // namespace wshell::services::updater
