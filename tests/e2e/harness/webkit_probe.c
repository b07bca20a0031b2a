/* A bare WebKitGTK window that loads one address and says how it went.
 * The harness self-check uses it to prove that the world (hosts, test CA,
 * X server, web process start-up) works for WebKit without the shell.
 *
 *   webkit_probe [--sandbox] [--stay] [--timeout SECONDS] URL
 *
 * Prints "loaded <uri>" and exits 0 once the page is loaded (with --stay it
 * keeps the window open until it is killed), or prints "failed <reason>" and
 * exits 1. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int exit_code = 1;
static gboolean stay = FALSE;
static guint timeout_id = 0;

static void finish(const char *what, const char *detail, int code) {
  /* A failed load still ends with WEBKIT_LOAD_FINISHED: the first verdict stands. */
  static gboolean failed = FALSE;
  if (failed) return;
  if (code != 0) failed = TRUE;
  printf("%s %s\n", what, detail ? detail : "");
  fflush(stdout);
  exit_code = code;
  if (stay && code == 0) {
    if (timeout_id) g_source_remove(timeout_id);
    timeout_id = 0;
    return;
  }
  gtk_main_quit();
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) finish("loaded", webkit_web_view_get_uri(view), 0);
}

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, gchar *uri, GError *error,
                               gpointer data) {
  (void)view, (void)event, (void)uri, (void)data;
  finish("failed", error->message, 1);
  return TRUE;
}

static gboolean on_tls_error(WebKitWebView *view, gchar *uri, GTlsCertificate *cert,
                             GTlsCertificateFlags errors, gpointer data) {
  (void)view, (void)uri, (void)cert, (void)data;
  char buf[64];
  snprintf(buf, sizeof buf, "tls-error flags=0x%x", (unsigned)errors);
  finish("failed", buf, 1);
  return TRUE;
}

static void on_web_process_terminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
  (void)view, (void)data;
  finish("failed", reason == WEBKIT_WEB_PROCESS_CRASHED ? "web process crashed" : "web process ended", 1);
}

static gboolean on_timeout(gpointer data) {
  (void)data;
  timeout_id = 0;
  finish("failed", "timeout", 1);
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  gboolean sandbox = FALSE;
  int timeout = 30;
  const char *url = NULL;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--sandbox") == 0) sandbox = TRUE;
    else if (strcmp(argv[i], "--stay") == 0) stay = TRUE;
    else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) timeout = atoi(argv[++i]);
    else url = argv[i];
  }
  if (!url) {
    fprintf(stderr, "usage: webkit_probe [--sandbox] [--stay] [--timeout SECONDS] URL\n");
    return 2;
  }
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  gtk_init(&argc, &argv);
  WebKitWebContext *ctx = webkit_web_context_get_default();
  if (sandbox) webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 800, 600);
  gtk_window_set_title(GTK_WINDOW(win), "webkit probe");
  GtkWidget *view = webkit_web_view_new_with_context(ctx);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), NULL);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), NULL);
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  timeout_id = g_timeout_add_seconds((guint)timeout, on_timeout, NULL);
  gtk_main();
  return exit_code;
}
