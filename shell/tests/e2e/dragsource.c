/* A small X client that offers one file for dragging, as a file manager
 * does: its whole window is a drag source of text/uri-list.
 * Usage: dragsource PATH (the window is titled "dragsource"). */
#include <gtk/gtk.h>
#include <stdio.h>

static char *uri;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                             guint time, gpointer user_data) {
    (void)widget, (void)context, (void)info, (void)time, (void)user_data;
    gchar *uris[] = {uri, NULL};
    gtk_selection_data_set_uris(data, uris);
    /* Tells the test that a target took the drop: a drag that the toolkit did
     * not see as one (a busy machine) can then be made again. */
    printf("delivered\n");
    fflush(stdout);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: dragsource PATH\n");
        return 2;
    }
    uri = g_filename_to_uri(argv[1], NULL, NULL);
    if (!uri) return 2;

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "dragsource");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(argv[1]));
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkTargetEntry targets[] = {{(gchar *)"text/uri-list", 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_free(uri);
    return 0;
}
