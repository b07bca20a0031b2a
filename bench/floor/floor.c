/* The floor of the benchmarks: the least a WebKitGTK program must do for the same work as the
 * shell. One GtkWindow with one WebKitWebView, the same engine environment defaults, and one
 * custom URI scheme registered secure and CORS-enabled that answers every POST at once with the
 * JSON value null. Nothing else: no init scripts, no capability check, no command dispatch.
 *
 *   lumor_bench_floor [--bytes-out FILE] URL
 *
 * Pages call it with fetch POST to "lumorfloor://localhost/<name>". A POST to
 * "lumorfloor://localhost/write" also appends its body to FILE (the hand-over benchmark's floor:
 * the same bytes a page hands the shell, written to a file and nothing more). */
#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#define FLOOR_SCHEME "lumorfloor"

static const char *bytes_out = NULL;

static void finish_error(WebKitURISchemeRequest *request, int status, const char *why) {
  GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why);
  (void)status;
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

static gboolean write_all(int fd, const guint8 *data, gsize size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FALSE;
    }
    data += n;
    size -= (gsize)n;
  }
  return TRUE;
}

/* The whole request body; the engine hands it over as a stream already in memory. */
static GBytes *read_body(WebKitURISchemeRequest *request) {
  GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return g_bytes_new(NULL, 0);
  GByteArray *all = g_byte_array_new();
  guint8 buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(body, buf, sizeof buf, NULL, NULL);
    if (n <= 0) break;
    g_byte_array_append(all, buf, (guint)n);
  }
  g_object_unref(body);
  return g_byte_array_free_to_bytes(all);
}

static void on_scheme_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  const char *origin = headers ? soup_message_headers_get_one(headers, "Origin") : NULL;
  if (!method || strcmp(method, "POST") != 0 || !origin) {
    finish_error(request, 403, "POST with an Origin only");
    return;
  }

  GBytes *body = read_body(request);
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (bytes_out && path && strcmp(path, "/write") == 0) {
    int fd = open(bytes_out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    gsize size = 0;
    const guint8 *bytes = g_bytes_get_data(body, &size);
    gboolean ok = fd >= 0 && write_all(fd, bytes, size);
    if (fd >= 0) close(fd);
    if (!ok) {
      g_bytes_unref(body);
      finish_error(request, 500, "write failed");
      return;
    }
  }
  g_bytes_unref(body);

  static const char answer[] = "null";
  GInputStream *stream = g_memory_input_stream_new_from_data(answer, sizeof answer - 1, NULL);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, sizeof answer - 1);
  SoupMessageHeaders *out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(out, "Content-Type", "application/json");
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_http_headers(response, out);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_destroy(GtkWidget *widget, gpointer data) {
  (void)widget, (void)data;
  gtk_main_quit();
}

int main(int argc, char **argv) {
  const char *url = NULL;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--bytes-out") == 0 && i + 1 < argc) bytes_out = argv[++i];
    else url = argv[i];
  }
  if (!url) {
    fprintf(stderr, "usage: %s [--bytes-out FILE] URL\n", argv[0]);
    return 2;
  }
  /* The shell's own engine defaults, so both programs render the same way. */
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, FLOOR_SCHEME, on_scheme_request, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, FLOOR_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, FLOOR_SCHEME);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Lumor bench floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
