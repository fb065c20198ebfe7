/* The bare window that the start-up bench measures the program against: one
 * GTK 3 window with one WebKitGTK view that serves a folder over the same
 * custom scheme and origin as the program, and does nothing else (engine
 * defaults everywhere, no command channel, no policy headers).
 *
 *   bare FOLDER [never]   (built by startup.py; "never": the view never
 *                         composites, the engine's own fastest path where
 *                         GL is software) */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *folder;

static const char *type_of(const char *path) {
    static const char *const types[][2] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},   {".svg", "image/svg+xml"},  {".png", "image/png"},
        {".json", "application/json"}, {".woff2", "font/woff2"}, {".jpg", "image/jpeg"},
    };
    for (size_t i = 0; i < G_N_ELEMENTS(types); i++)
        if (g_str_has_suffix(path, types[i][0])) return types[i][1];
    return "application/octet-stream";
}

/* The same lookup as the program's: the path, then with ".html", then with
 * "/index.html", then the start page. */
static void serve(WebKitURISchemeRequest *request, gpointer unused) {
    (void)unused;
    const char *path = webkit_uri_scheme_request_get_path(request);
    const char *const suffixes[] = {"", ".html", "/index.html"};
    for (int i = 0; i <= 3; i++) {
        gchar *file = i < 3 ? g_strconcat(folder, path, suffixes[i], NULL)
                            : g_build_filename(folder, "index.html", NULL);
        gchar *data = NULL;
        gsize size = 0;
        if (g_file_test(file, G_FILE_TEST_IS_REGULAR) && g_file_get_contents(file, &data, &size, NULL)) {
            GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)size, g_free);
            webkit_uri_scheme_request_finish(request, stream, (gint64)size, type_of(file));
            g_object_unref(stream);
            g_free(file);
            return;
        }
        g_free(file);
    }
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) return 2;
    folder = argv[1];
    gtk_init(&argc, &argv);
    gchar *data = g_build_filename(g_get_user_data_dir(), "bare", NULL);
    gchar *cache = g_build_filename(g_get_user_cache_dir(), "bare", NULL);
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, NULL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vlt");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vlt");
    webkit_web_context_register_uri_scheme(context, "vlt", serve, NULL, NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Veltrisca");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget *view = webkit_web_view_new_with_context(context);
    if (argc == 3 && g_str_equal(argv[2], "never"))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vlt://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    g_object_unref(manager);
    g_free(data);
    g_free(cache);
    return 0;
}
