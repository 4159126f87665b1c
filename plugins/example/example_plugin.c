/* A minimal plug-in, written from quillhaven_plugin.h alone.
 *
 * Put libqhexample.so in plugins/example/ with a settings.plugin.txt such as
 *   {record=server}{plugindll=libqhexample.so}
 *   {profile=security}{default=allow}
 * and it answers:
 *   GET  /example/hello  a text page greeting the signed-in user or a visitor
 *   GET  /example/       its folder's index.html, served by the host
 *   POST /example/count  how many posts it has taken since it was loaded
 * Anything else is not found.
 */
#include <stdio.h>
#include <string.h>

#include "plugins/contract/quillhaven_plugin.h"

/* Calls come one at a time on the server's request thread: no lock needed. */
static unsigned long posts_taken;

static int ends_with(const qh_text* path, const char* tail) {
  size_t n = strlen(tail);
  return path->length >= n && memcmp(path->data + path->length - n, tail, n) == 0;
}

/* Writes a complete text answer to the answer stream. */
static void answer_text(const qh_plugin_request* request, qh_answer_stream* answer, const char* body) {
  char head[256];
  int n = snprintf(head, sizeof head,
                   "%.*s 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n\r\n",
                   (int)request->version.length, request->version.data, strlen(body));
  if (n < 0 || (size_t)n >= sizeof head) return;
  answer->write(answer->context, head, (size_t)n);
  answer->write(answer->context, body, strlen(body));
}

/* The signed-in user's name: the host hands in the record of a signed-in user
 * only, and that record names the request's user. */
static int signed_in(const char* user_record, const qh_plugin_request* request) {
  char field[QH_PLUGIN_BUFFER_SIZE];
  int n = snprintf(field, sizeof field, "{user=%.*s}", (int)request->user_name.length, request->user_name.data);
  return request->user_name.length > 0 && n > 0 && user_record && strstr(user_record, field) != NULL;
}

QH_PLUGIN_EXPORT uint32_t qh_plugin_contract_version(void) { return QH_PLUGIN_CONTRACT_VERSION; }

QH_PLUGIN_EXPORT int32_t register_plugin(const char* library_path) {
  (void)library_path;
  posts_taken = 0;
  return 0;
}

QH_PLUGIN_EXPORT void unregister_plugin(const char* library_path, int32_t reserved) {
  (void)library_path;
  (void)reserved;
}

QH_PLUGIN_EXPORT int GetDocument2(void* reserved, const char* library_path, void* server,
                                  const qh_table_block* const* tables, qh_answer_stream* answer,
                                  char* user_record, char* document_path, qh_answer_status* status,
                                  const qh_plugin_request* request) {
  (void)reserved;
  (void)server;
  (void)tables;
  if (ends_with(&request->path, "/hello")) {
    char body[QH_PLUGIN_BUFFER_SIZE + 32];
    if (signed_in(user_record, request))
      snprintf(body, sizeof body, "Hello, %.*s.\n", (int)request->user_name.length, request->user_name.data);
    else
      snprintf(body, sizeof body, "Hello, visitor.\n");
    answer_text(request, answer, body);
    *status = QH_WILL_SEND_MYSELF;
  } else if (ends_with(&request->path, "/example/")) {
    /* A file of the plug-in's own folder: the folder of the library. */
    const char* slash = strrchr(library_path, '/');
    int folder = slash ? (int)(slash - library_path + 1) : 0;
    int n = snprintf(document_path, QH_PLUGIN_BUFFER_SIZE, "%.*sindex.html", folder, library_path);
    *status = n > 0 && n < QH_PLUGIN_BUFFER_SIZE ? QH_SEND_DOC : QH_NOT_FOUND;
  } else {
    *status = QH_NOT_FOUND;
  }
  return QH_PLUGIN_OK;
}

QH_PLUGIN_EXPORT int PostDocument2(void* reserved, const char* library_path, void* server,
                                   const qh_table_block* const* tables, qh_answer_stream* answer,
                                   char* user_record, qh_answer_status* status,
                                   const qh_plugin_request* request) {
  (void)reserved;
  (void)library_path;
  (void)server;
  (void)tables;
  (void)user_record;
  if (!ends_with(&request->path, "/count")) {
    *status = QH_NOT_FOUND;
    return QH_PLUGIN_OK;
  }
  char body[64];
  snprintf(body, sizeof body, "%lu\n", ++posts_taken);
  answer_text(request, answer, body);
  *status = QH_WILL_SEND_MYSELF;
  return QH_PLUGIN_OK;
}
