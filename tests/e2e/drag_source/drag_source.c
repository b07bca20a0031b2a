/* A small window that other programs' files can be dragged from, for stories that drive a real
 * drop with the X test pointer. Usage: lumor-e2e-drag-source PATH...
 * Offers the paths as a text/uri-list (an argument holding "://" goes in as it is). Prints "ready <window id> <x> <y> <w> <h>" once mapped,
 * "begin" when a drag starts and "end <accepted>" when it ends, each on its own line. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gchar** uris;

static void on_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time, gpointer u) {
    (void)w; (void)c; (void)info; (void)time; (void)u;
    gtk_selection_data_set_uris(data, uris);
}

static void on_begin(GtkWidget* w, GdkDragContext* c, gpointer u) {
    (void)w; (void)c; (void)u;
    printf("begin\n");
    fflush(stdout);
}

static gboolean on_failed(GtkWidget* w, GdkDragContext* c, GtkDragResult result, gpointer u) {
    (void)w; (void)c; (void)u;
    printf("failed %d\n", (int)result);
    fflush(stdout);
    return TRUE;   /* no slide-back animation */
}

static void on_end(GtkWidget* w, GdkDragContext* c, gpointer u) {
    (void)w; (void)u;
    printf("end %d\n", gdk_drag_context_get_selected_action(c) != 0);
    fflush(stdout);
}

static gboolean on_map(GtkWidget* w, GdkEvent* e, gpointer u) {
    (void)e; (void)u;
    GdkWindow* gdk = gtk_widget_get_window(w);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    printf("ready %lu %d %d %d %d\n", (unsigned long)GDK_WINDOW_XID(gdk), x, y, gtk_widget_get_allocated_width(w),
           gtk_widget_get_allocated_height(w));
    fflush(stdout);
    return FALSE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(gchar*, (gsize)argc);
    for (int i = 1; i < argc; ++i)
        uris[i - 1] = strstr(argv[i], "://") ? g_strdup(argv[i]) : g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "lumor-e2e-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = {(gchar*)"text/uri-list", 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
    g_signal_connect(box, "map-event", G_CALLBACK(on_map), NULL);
    gtk_widget_add_events(box, GDK_STRUCTURE_MASK);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
