// Native dialogs: open and save (GtkFileChooserNative) and message
// (GtkMessageDialog), transient for and modal to the calling window. Each is
// shown without waiting; its "response" answers the call.
#include <algorithm>
#include <memory>

#include "../gobj.h"
#include "../internal.h"
#include "common.h"
#include "../../services/services.h"
#include "../../services/dialog/rules.h"
#include "../../text.h"

namespace wshell::gtk {
namespace {

namespace rules = services::dialog;
using services::json;

// The dialogs that are open, newest last, with the window they belong to: a
// dialog asked while another one of the same window is open stacks on it.
struct OpenDialog {
    // Compared by address to find the dialogs of one application window; `window` is the toplevel
    // that its next dialog should sit on.
    GtkWindow* root;
    GtkWindow* window;
};
std::vector<OpenDialog> open_dialogs;

// Searches from the newest entry, so with a chooser and then a message open on one window it
// returns the message; with nothing open, the window itself is the parent. Call it before
// remembering a new dialog, which would otherwise be given itself as parent.
GtkWindow* parent_for(GtkWindow* root) {
    for (auto it = open_dialogs.rbegin(); it != open_dialogs.rend(); ++it)
        if (it->root == root) return it->window;
    return root;
}

// Does nothing for a window that is not listed, as when a chooser is forgotten on its response and
// again when it is destroyed.
void forget_dialog(GtkWindow* window) {
    std::erase_if(open_dialogs, [&](const OpenDialog& d) { return d.window == window; });
}

// Keeps one entry per window. The "destroy" handler removes it again, so that `parent_for` does
// not hand GTK a pointer to a dead dialog.
void remember_dialog(GtkWindow* root, GtkWindow* window) {
    if (std::any_of(open_dialogs.begin(), open_dialogs.end(), [&](const auto& d) { return d.window == window; }))
        return;
    open_dialogs.push_back({root, window});
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) { forget_dialog(GTK_WINDOW(w)); }),
                     nullptr);
}

// The window that GtkFileChooserNative shows when no portal serves it: the
// visible file chooser on `parent` that is not known yet. Found so that a
// message asked while it is open stacks on it.
GtkWindow* find_chooser_window(GtkWindow* parent) {
    GtkWindow* found = nullptr;
    // The list is a copy to be freed, but its windows still belong to GTK, hence `g_list_free`
    // without unreferencing them.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || gtk_window_get_transient_for(w) != parent ||
            !gtk_widget_get_visible(GTK_WIDGET(w)))
            continue;
        if (std::none_of(open_dialogs.begin(), open_dialogs.end(), [&](const auto& d) { return d.window == w; }))
            found = w;
    }
    g_list_free(all);
    return found;
}

// A null return means that the call has already been rejected, so callers just return.
WebWindow* calling_window(App& app, Invoke& call) {
    WebWindow* w = caller_window(app, call.caller);
    if (!w) call.responder.reject("`" + call.name + "` needs a calling window");
    return w;
}

std::string text_of(CharPtr s) { return s ? std::string(s.get()) : std::string(); }

// ---- open and save ----

class FileJob {
public:
    // Adopts the caller's reference to `dialog`. The signal handler and the weak pointer both keep
    // this object's address, so it must stay where it was allocated.
    FileJob(Responder responder, GtkWindow* root, GtkFileChooserNative* dialog, bool save, bool multiple)
        : responder_(std::move(responder)), root_(root), dialog_(dialog), save_(save), multiple_(multiple) {
        g_signal_connect(dialog_.get(), "response", G_CALLBACK(on_response), this);
        // The calling window may go while the dialog is open.
        g_object_add_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer*>(&root_));
    }
    // Unregisters the weak pointer while the window lives; otherwise GObject would later write
    // null into freed memory. Once the window is gone, `root_` is already null and there is
    // nothing to remove.
    ~FileJob() {
        if (root_) g_object_remove_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer*>(&root_));
    }
    FileJob(const FileJob&) = delete;
    FileJob& operator=(const FileJob&) = delete;

    // Each filter is kept with the rule it came from, so that `answer` can tell from the chooser's
    // selected filter which extensions apply to a saved name.
    void add_filters(const std::vector<rules::FileFilter>& filters) {
        for (const auto& f : filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, rules::extension_pattern(ext).c_str());
            gtk_file_chooser_add_filter(chooser(), filter);  // takes the floating reference
            filters_.emplace_back(filter, f);
        }
    }

    GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(dialog_.get()); }

    // Shows the dialog; the job owns itself from here until the answer.
    static void start(std::unique_ptr<FileJob> job) {
        // From here the signal handlers own the job: `on_response` or `on_overwrite_response`
        // deletes it once no further question is pending.
        FileJob* self = job.release();
        self->show();
    }

private:
    // Runs at the start and again after a refused overwrite. The search has to follow the show
    // call, because it accepts visible windows only.
    void show() {
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
        if (GtkWindow* w = find_chooser_window(gtk_native_dialog_get_transient_for(GTK_NATIVE_DIALOG(dialog_.get())))) {
            chooser_window_ = w;
            remember_dialog(root_, w);
        }
    }

    // A job that is done with is deleted; its responder, if still
    // unanswered (something threw), rejects the call.
    static void on_response(GtkNativeDialog*, gint response, gpointer p) {
        auto* self = static_cast<FileJob*>(p);
        // Starts as true so that an exception in the shielded block still leads to deletion; a
        // pending overwrite question is what keeps the job alive.
        bool done = true;
        shielded("réponse du dialogue de fichiers", [&] {
            // The chooser is hidden by now, so it leaves the list before `answer` runs: otherwise
            // `parent_for` would put the overwrite question on an invisible window.
            if (self->chooser_window_) forget_dialog(self->chooser_window_);
            done = !self->answer(response);
        });
        if (done) delete self;
    }

    // Answers the call; false when the job is done with.
    bool answer(gint response) {
        // Cancelling or closing the dialog is an ordinary outcome: the page gets null, not a
        // rejection.
        if (response != GTK_RESPONSE_ACCEPT) {
            responder_.resolve("null");
            return false;
        }
        if (!save_) {
            if (multiple_) {
                json paths = json::array();
                // The list and its names belong to the caller and the JSON array holds copies, so
                // both are freed here. The page gets an array even for a single choice: picking
                // /tmp/a gives ["/tmp/a"].
                GSList* names = gtk_file_chooser_get_filenames(chooser());
                for (GSList* l = names; l; l = l->next) paths.push_back(static_cast<const char*>(l->data));
                g_slist_free_full(names, g_free);
                responder_.resolve(json_text(paths));
            } else {
                // A selection without a local path yields no name; the page then gets null, as on
                // cancel.
                std::string path = text_of(CharPtr(gtk_file_chooser_get_filename(chooser())));
                responder_.resolve(path.empty() ? "null" : json_text(path));
            }
            return false;
        }
        std::string path = text_of(CharPtr(gtk_file_chooser_get_filename(chooser())));
        if (path.empty()) {
            responder_.resolve("null");
            return false;
        }
        std::string completed = path;
        // Only the filter selected when the user accepts counts. If none matches, `completed`
        // stays equal to `path` and the name goes out as typed.
        GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser());
        for (const auto& [filter, spec] : filters_)
            if (filter == chosen) completed = rules::complete_extension(path, spec);
        // The chooser asked about the name as typed; the completed name is
        // another file, so ask about that one too.
        if (completed != path && g_file_test(completed.c_str(), G_FILE_TEST_EXISTS)) {
            if (!root_) {  // its window is gone: nobody to ask
                responder_.resolve("null");
                return false;
            }
            // Only opens the question; `on_overwrite_response` takes over the job, so true is
            // returned to keep it alive.
            confirm_overwrite(completed);
            return true;
        }
        // Either the name is unchanged, or the completed one is free: if /tmp/a becomes
        // /tmp/a.txt, that path is returned directly as long as no such file exists.
        responder_.resolve(json_text(completed));
        return false;
    }

    // The chooser's own question, in its own words.
    void confirm_overwrite(const std::string& path) {
        // Split first, then converted for display, because GTK labels need UTF-8 and a file name
        // need not be. For /tmp/docs/a.txt the question names a.txt and, as its folder, only docs.
        CharPtr name(g_path_get_basename(path.c_str()));
        CharPtr folder(g_path_get_dirname(path.c_str()));
        CharPtr folder_name(g_filename_display_basename(folder.get()));
        CharPtr display_name(g_filename_display_name(name.get()));
        // These message texts must match GTK's own character for character, double spaces
        // included, or its catalogue finds no translation and the English text appears.
        GtkWidget* question = gtk_message_dialog_new(
            parent_for(root_), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
            g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"), display_name.get());
        gtk_message_dialog_format_secondary_text(
            GTK_MESSAGE_DIALOG(question),
            g_dgettext("gtk30", "The file already exists in “%s”.  Replacing it will overwrite its contents."),
            folder_name.get());
        gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
        GtkWidget* replace = gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Replace"),
                                                   GTK_RESPONSE_ACCEPT);
        gtk_style_context_add_class(gtk_widget_get_style_context(replace), "destructive-action");
        gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
        // Stored in the job because `path` refers to a local of `answer`, which is gone when the
        // user responds.
        overwrite_path_ = path;
        g_signal_connect(question, "response", G_CALLBACK(on_overwrite_response), this);
        remember_dialog(root_, GTK_WINDOW(question));
        gtk_widget_show(question);
        gtk_window_present_with_time(GTK_WINDOW(question), current_event_time(root_));
    }

    static void on_overwrite_response(GtkDialog* question, gint response, gpointer p) {
        auto* self = static_cast<FileJob*>(p);
        // Also takes the question off `open_dialogs`, through its "destroy" handler, before the
        // chooser may be shown again.
        gtk_widget_destroy(GTK_WIDGET(question));
        bool done = true;
        shielded("réponse du dialogue de remplacement", [&] {
            if (response == GTK_RESPONSE_ACCEPT) {
                self->responder_.resolve(json_text(self->overwrite_path_));
            } else if (!self->root_) {
                self->responder_.resolve("null");
            } else {
                // Back to the chooser with the completed name, as the
                // chooser's own question does.
                CharPtr name(g_path_get_basename(self->overwrite_path_.c_str()));
                // After a refusal for /tmp/a.txt the chooser returns with a.txt in its name field,
                // and its own overwrite confirmation then applies to that name.
                gtk_file_chooser_set_current_name(self->chooser(), name.get());
                self->show();
                done = false;
            }
        });
        if (done) delete self;
    }

    Responder responder_;
    // Becomes null when the calling window is destroyed, which can happen between two responses:
    // test it again in each handler.
    GtkWindow* root_;
    GPtr<GtkFileChooserNative> dialog_;
    bool save_, multiple_;
    std::vector<std::pair<GtkFileFilter*, rules::FileFilter>> filters_;  // the chooser owns the filters
    // Serves only to remove the chooser from `open_dialogs`; stays null while no chooser window
    // has been found, as with a portal.
    GtkWindow* chooser_window_ = nullptr;
    std::string overwrite_path_;
};

// Null means the call was already rejected. Otherwise the responder has moved into the job, so
// callers must not answer through `call` afterwards. The dialog is not shown yet, which leaves
// callers free to configure it before `FileJob::start`.
std::unique_ptr<FileJob> new_file_job(App& app, Invoke& call, const std::string& title, GtkFileChooserAction action,
                                      bool multiple) {
    WebWindow* w = calling_window(app, call);
    if (!w) return nullptr;
    GtkWindow* root = w->gtk_window();
    GtkWindow* parent = parent_for(root);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(window_title(title).c_str(), parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto job = std::make_unique<FileJob>(std::move(call.responder), root, dialog, action == GTK_FILE_CHOOSER_ACTION_SAVE,
                                         multiple);
    return job;
}

void open_dialog(App& app, Invoke& call, const json& args) {
    auto request = rules::parse_open(args);
    if (!request) return call.responder.reject(request.error());
    const auto& r = *request;
    auto job = new_file_job(app, call, r.title,
                            r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, r.multiple);
    if (!job) return;
    gtk_file_chooser_set_select_multiple(job->chooser(), r.multiple);
    // The patterns match file names, so a folder selection goes without them.
    if (!r.directory) job->add_filters(r.filters);
    if (r.default_path) {
        // An existing folder is opened; anything else is taken as a file to preselect, so /tmp
        // opens that folder while /tmp/a.txt selects a.txt inside it.
        if (g_file_test(r.default_path->c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(job->chooser(), r.default_path->c_str());
        else
            gtk_file_chooser_set_filename(job->chooser(), r.default_path->c_str());
    }
    FileJob::start(std::move(job));
}

void save_dialog(App& app, Invoke& call, const json& args) {
    auto request = rules::parse_save(args);
    if (!request) return call.responder.reject(request.error());
    const auto& r = *request;
    auto job = new_file_job(app, call, r.title, GTK_FILE_CHOOSER_ACTION_SAVE, false);
    if (!job) return;
    // `answer` relies on this: it asks only about a name that completion changed, so an existing
    // file typed in full would otherwise be returned unasked.
    gtk_file_chooser_set_do_overwrite_confirmation(job->chooser(), TRUE);
    job->add_filters(r.filters);
    if (r.default_path && !r.default_path->empty()) {
        const std::string& p = *r.default_path;
        // Three cases: "a.txt" only suggests a name and leaves the folder to the chooser; "/tmp",
        // an existing folder, is opened without a name; "/tmp/a.txt" sets folder /tmp and name
        // a.txt separately, since the file need not exist yet.
        if (p.find('/') == std::string::npos) {
            gtk_file_chooser_set_current_name(job->chooser(), p.c_str());
        } else if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(job->chooser(), p.c_str());
        } else {
            CharPtr folder(g_path_get_dirname(p.c_str()));
            CharPtr name(g_path_get_basename(p.c_str()));
            gtk_file_chooser_set_current_folder(job->chooser(), folder.get());
            gtk_file_chooser_set_current_name(job->chooser(), name.get());
        }
    }
    FileJob::start(std::move(job));
}

// ---- message ----

struct MessageJob {
    Responder responder;
    // Kept to translate the response back into the label that the page supplied.
    std::vector<rules::Button> buttons;
};

// Used both ways: to give each button its response and to recover the role from a response. The
// values must therefore stay distinct.
constexpr gint response_of(rules::Role role) {
    switch (role) {
        case rules::Role::Yes: return GTK_RESPONSE_YES;
        case rules::Role::No: return GTK_RESPONSE_NO;
        case rules::Role::Cancel: return GTK_RESPONSE_CANCEL;
    }
    return GTK_RESPONSE_NONE;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer p) {
    auto* job = static_cast<MessageJob*>(p);
    shielded("réponse du message", [&] {
        // Stays empty when the dialog is closed without a button, since that response matches no
        // role; `message_answer` then decides what the page gets.
        std::optional<rules::Role> used;
        for (auto role : {rules::Role::Yes, rules::Role::No, rules::Role::Cancel})
            if (response == response_of(role)) used = role;
        auto label = rules::message_answer(job->buttons, used);
        job->responder.resolve(label ? json_text(*label) : "null");
    });
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees the job
}

void message_dialog(App& app, Invoke& call, const json& args) {
    auto request = rules::parse_message(args);
    if (!request) return call.responder.reject(request.error());
    WebWindow* w = calling_window(app, call);
    if (!w) return;
    auto& r = *request;
    GtkMessageType type = r.kind == rules::MessageKind::Error     ? GTK_MESSAGE_ERROR
                          : r.kind == rules::MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                                  : GTK_MESSAGE_INFO;
    GtkWindow* root = w->gtk_window();
    // The text goes through "%s" so that a percent sign in the page's message is not read as a
    // format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent_for(root), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", r.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), window_title(r.title).c_str());
    // The affirmative button last, at the right, as GTK places it.
    for (auto role : {rules::Role::Cancel, rules::Role::No, rules::Role::Yes})
        for (const auto& b : r.buttons)
            if (b.role == role)
                gtk_dialog_add_button(GTK_DIALOG(dialog), rules::literal_label(b.label).c_str(), response_of(role));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    // Moves the responder and buttons out of `call` and `request`; neither may be used for them
    // below.
    auto* job = new MessageJob{std::move(call.responder), std::move(r.buttons)};
    // Freed with the dialog; a dialog destroyed unanswered (its window
    // closed) rejects the call through the responder.
    g_object_set_data_full(G_OBJECT(dialog), "wshell-message-job", job,
                           [](gpointer p) { delete static_cast<MessageJob*>(p); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), job);
    // Comes after `parent_for` was asked above, so the dialog stacks on the previous one and
    // becomes the parent of the next.
    remember_dialog(root, GTK_WINDOW(dialog));
    gtk_widget_show(dialog);
    gtk_window_present_with_time(GTK_WINDOW(dialog), current_event_time(root));
}

}  // namespace

// The three operations return once their dialog is shown; the page's answer comes later, from a
// response handler. `with_args` covers what is thrown before that, `shielded` what is thrown in
// the handlers.
Service dialog_service() {
    Service s;
    s.name = "dialog";
    s.operations["open"] = with_args(open_dialog);
    s.operations["save"] = with_args(save_dialog);
    s.operations["message"] = with_args(message_dialog);
    return s;
}

}  // namespace wshell::gtk
